#pragma once

#include "KsVim/Character.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>
#include <iterator>
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KsVim {

using Index = std::int64_t;
constexpr Index kEndOfLine = std::numeric_limits<Index>::max();

// How far a word reaches: letters, digits and underscores, or other non-blanks, each a word of
// their own (small); or any run of non-blanks (big).
enum class WordKind : std::uint8_t { small, big };

// The buffer: a sequence of characters with U+000A as line separator, kept as a balanced tree of
// character chunks that counts the characters and newlines below every node. An edit of k
// characters costs O(k + log n); reading a character, a line start or the line of an index costs
// O(log n), and reading along a line costs O(1) a character (the last chunk read is remembered).
//
// Nodes are shared between copies and never changed while shared: copying a text (an undo
// snapshot, the search cache) costs O(1), and an edit copies only the path to what it changes.
class Text {
public:
    struct Node;
    using NodePtr = std::shared_ptr<Node>;

    Text() = default;
    explicit Text(std::string_view utf8);
    // The characters of `utf8`; `wellFormed` tells whether it held only well-formed UTF-8.
    static Text fromUtf8(std::string_view utf8, bool& wellFormed);
    // Becomes the characters of `utf8`, filling again the chunks no other text shares; answers
    // whether it held only well-formed UTF-8.
    bool assignUtf8(std::string_view utf8);
    explicit Text(std::vector<Character> chars);
    Text(const Text& other) : root_(other.root_), version_(other.version_) {}
    // A text moved from is empty, with the version of every empty text that was never edited.
    Text(Text&& other) noexcept : root_(std::move(other.root_)), version_(other.version_) {
        other.root_.reset();
        other.version_ = 0;
        other.cacheLeaf_ = nullptr;
    }
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;
    ~Text() = default;

    Index count() const;
    std::size_t size() const { return static_cast<std::size_t>(count()); }
    bool empty() const { return count() == 0; }
    // Changes with every edit and is never handed out twice: equal versions mean equal texts
    // (0 is the empty text's, before any edit).
    std::uint64_t version() const { return version_; }

    std::string str() const { return str(0, count()); }
    std::string str(Index from, Index to) const;
    Text slice(Index from, Index to) const;
    std::vector<Character> chars(Index from, Index to) const;
    // Guarded reads: anything outside the buffer is not a newline, not a blank.
    bool isNewlineAt(Index i) const { return i >= 0 && i < count() && at(i).isNewline(); }
    bool isBlankAt(Index i) const { return i >= 0 && i < count() && at(i).isSpaceOrTab(); }
    bool isAt(Index i, char32_t cp) const { return i >= 0 && i < count() && at(i).is(cp); }
    const Character& at(Index i) const;
    const Character& back() const { return at(count() - 1); }
    // Same code points in the same order.
    bool identical(const Text& other) const;
    // Character by character canonically equal (Character::operator==).
    bool equivalent(const Text& other) const;
    // The first index where the texts differ (the shorter count when one is a prefix of the
    // other), absent when identical.
    std::optional<Index> firstDifference(const Text& other) const;
    // How many characters at the end are identical in both.
    Index commonSuffix(const Text& other) const;
    // The one stretch where this text and `after` differ: [from, end) here became
    // [from, afterEnd) there. Absent when they are identical.
    struct Change {
        Index from = 0;
        Index end = 0;
        Index afterEnd = 0;
    };
    std::optional<Change> changeTo(const Text& after) const;
    // The character holding byte `byte` of this text in UTF-8, and the byte it starts at; past
    // the end, count() and the whole length.
    Index indexAtByte(std::size_t byte, std::size_t& startByte) const;

    // Calls f(const Character* first, std::size_t n) for each stretch of stored characters in
    // [from, to), in order.
    template <typename F> void forEachChunk(Index from, Index to, F&& f) const {
        walkChunks(from, to, Direction::forward, [&](const Character* p, std::size_t n, Index) {
            f(p, n);
            return true;
        });
    }
    enum class Direction { forward, backward };
    // Calls f(const Character* first, std::size_t n, Index start) for each stored stretch of
    // [from, to) in the given order, until f returns false.
    template <typename F> void walkChunks(Index from, Index to, Direction direction, F&& f) const;
    // Where an empty line starts: the first index in [from, to) holding a newline right after
    // a newline, or (backward) the last index in [from, to) holding a newline at the start of
    // a line.
    std::optional<Index> emptyLineAfter(Index from, Index to) const;
    std::optional<Index> emptyLineBefore(Index from, Index to) const;

    void insertText(Index at, const Text& t);
    void insertChar(Index at, const Character& c);
    void eraseRange(Index from, Index to);
    void replaceRange(Index from, Index to, const Text& t);
    void replaceRange(Index from, Index to, std::vector<Character> t);
    // Edits of the text as it is, in order and apart: [from, to) becomes `chars` in each. Many are
    // made in one pass that copies the chunks they reach and keeps the others; a few one by one.
    struct Replacement {
        Index from = 0;
        Index to = 0;
        std::vector<Character> chars;
    };
    void replaceMany(std::vector<Replacement> edits);
    // The same with each edit's characters a stretch of `source`: edits that put the same few
    // characters in many places (an indent, a space) share them.
    struct Splice {
        Index from = 0;
        Index to = 0;
        std::size_t at = 0;
        std::size_t length = 0;
    };
    void replaceMany(const std::vector<Splice>& edits, const std::vector<Character>& source);
    // The same with `length` characters from each of `starts` (in order and apart) replaced by
    // `with`: the matches of a literal substitution.
    void replaceMany(const std::vector<Index>& starts, Index length, const std::vector<Character>& with);
    void setAt(Index i, const Character& c);
    void push_back(const Character& c) { insertChar(count(), c); }
    void pop_back() { eraseRange(count() - 1, count()); }
    void append(const Text& t) { insertText(count(), t); }
    void clear();

    Index lineStart(Index i) const;
    Index lineEnd(Index i) const;
    Index lineCount() const;
    Index lineIndex(Index i) const;
    Index lineStartOfLine(Index n) const;
    Index normalClamp(Index i) const;
    Index firstNonBlank(Index i) const;
    Index cursorVcol(Index i, bool normal) const;
    Index indexForVcol(Index lineStart, Index vcol) const;
    Index lastPosition() const;
    bool isEmptyLine(Index i) const;
    int cls(Index i, WordKind kind) const;
    bool endsWithNewline() const { return !empty() && back().isNewline(); }
    // Where each line starts and ends (without its newline), in one scan.
    std::vector<std::pair<Index, Index>> lineRanges() const;

    // Heap bytes of the nodes not yet counted in `seen`, which collects them: texts that share
    // nodes are counted once between them.
    std::size_t heapBytes(std::unordered_set<const void*>& seen) const;

    // Reading in order, one character at a time.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Character;
        using difference_type = std::ptrdiff_t;
        using pointer = const Character*;
        using reference = const Character&;
        Iterator() = default;
        Iterator(const Text* t, Index i) : text_(t), i_(i) {}
        const Character& operator*() const { return text_->at(i_); }
        const Character* operator->() const { return &text_->at(i_); }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const Text* text_ = nullptr;
        Index i_ = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count()); }

private:
    void edited();
    const Node* leafAt(Index i, Index& leafStart) const;
    // The whole chunks an edit of [from, to) rebuilds: from the chunk holding `from` (the last
    // one when appending) through the chunk holding the last character replaced.
    struct ChunkSpan {
        Index start = 0;
        Index end = 0;
        bool single = true;
    };
    ChunkSpan chunksAround(Index from, Index to) const;
    // Many edits made in one pass over the chunks they cover; false when they are too few for it.
    template <typename Edits, typename CharsOf>
    bool replaceManyInOnePass(const Edits& edits, CharsOf charsOf);
    // Calls f(const NodePtr& chunk, Index start) for each chunk overlapping [from, to), in order.
    template <typename F> void forEachLeaf(Index from, Index to, F&& f) const;
    // Puts `middle` in place of the chunks of `span`.
    void splice(const ChunkSpan& span, NodePtr middle);
    // The chunk holding index i, where it starts and how many newlines lie before it.
    const Node* descend(Index i, Index& leafStart, Index& newlines) const;
    Index newlinesBefore(Index i) const;
    // Index of the newline with this zero-based number; it must exist.
    Index newlinePosition(Index k) const;

    NodePtr root_;
    std::uint64_t version_ = 0;
    // The chunk the last read landed in; nodes are not changed while a text holds them as
    // its root, so this stays valid until the next edit.
    mutable const Node* cacheLeaf_ = nullptr;
    mutable Index cacheStart_ = 0;
};

struct Text::Node {
    Index size = 0;
    Index newlines = 0;
    Index bytes = 0; // of the characters in UTF-8
    // A newline first, a newline last, and two newlines in a row inside: a paragraph motion
    // passes over every node without an empty line in one step.
    bool newlineFirst = false;
    bool newlineLast = false;
    bool emptyLineInside = false;
    int height = 0; // 0 for a chunk
    NodePtr left, right;
    std::vector<Character> chars; // a chunk's characters
    bool isLeaf() const { return height == 0; }
};

template <typename F> void Text::walkChunks(Index from, Index to, Direction direction, F&& f) const {
    from = std::max<Index>(from, 0);
    to = std::min(to, count());
    if (from >= to) return;
    // Depth-first over the nodes that overlap [from, to); the tree is at most ~60 deep.
    struct Frame {
        const Node* node;
        Index start;
    };
    Frame stack[128];
    int top = 0;
    stack[top++] = Frame{root_.get(), 0};
    while (top > 0) {
        const Frame fr = stack[--top];
        const Node* n = fr.node;
        const Index s = fr.start;
        if (s >= to || s + n->size <= from) continue;
        if (n->isLeaf()) {
            const Index a = std::max(from, s) - s;
            const Index b = std::min(to, s + n->size) - s;
            if (!f(n->chars.data() + a, static_cast<std::size_t>(b - a), s + a)) return;
            continue;
        }
        const Frame left{n->left.get(), s};
        const Frame right{n->right.get(), s + n->left->size};
        stack[top++] = direction == Direction::forward ? right : left;
        stack[top++] = direction == Direction::forward ? left : right;
    }
}

// Display width of a character: 2 for the wide East Asian and pictograph blocks, else 1.
int cellWidth(const Character& c);

namespace CharClass {
int of(const Character& c, WordKind kind);
std::optional<int> unicodeClass(char32_t u);
} // namespace CharClass

// Counts in this engine saturate instead of overflowing.
inline Index satAdd(Index a, Index b) {
    Index r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<Index>::max() : std::numeric_limits<Index>::min();
    return r;
}
inline Index satSub(Index a, Index b) {
    Index r;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<Index>::max() : std::numeric_limits<Index>::min();
    return r;
}
inline Index satMul(Index a, Index b) {
    Index r;
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? std::numeric_limits<Index>::min() : std::numeric_limits<Index>::max();
    return r;
}

// No command may grow the buffer past this many characters; it fails instead.
constexpr Index kMaxTextSize = 10'000'000;

} // namespace KsVim
