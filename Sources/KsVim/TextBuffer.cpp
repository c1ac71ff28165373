#include "KsVim/TextBuffer.hpp"

#include "KsVim/ClusterSplit.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace KsVim {

namespace {

using Node = Text::Node;
using NodePtr = Text::NodePtr;

// Chunks hold up to kMaxChunk characters and, but for a text shorter than that, at least
// kMinChunk: edits rebuild whole chunks, so no run of edits leaves splinters behind.
constexpr Index kMaxChunk = 128;
constexpr Index kMinChunk = 32;

std::atomic<std::uint64_t> gVersions{0};
std::uint64_t nextVersion() { return gVersions.fetch_add(1, std::memory_order_relaxed) + 1; }

int heightOf(const NodePtr& n) { return n ? n->height : -1; }

Index newlinesIn(const Character* p, std::size_t n) {
    Index k = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i].isNewline()) ++k;
    return k;
}

Index utf8Bytes(const Character& c) {
    if (!c.isSingle()) return static_cast<Index>(c.utf8Length());
    const char32_t cp = c.first();
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The counts of a chunk, from its characters, in one tight pass: plain ASCII takes a byte a
// character, so the bytes are read off the size unless a character of another kind is there.
void countChunk(Node& n) {
    const Character* c = n.chars.data();
    const std::size_t size = n.chars.size();
    Index newlines = 0;
    bool wide = false;
    bool pair = false;
    for (std::size_t i = 0; i < size; ++i) {
        const bool newline = c[i].isNewline();
        newlines += newline;
        wide |= !c[i].isAscii();
        pair |= newline & (i > 0 && c[i - 1].isNewline());
    }
    Index bytes = static_cast<Index>(size);
    if (wide) {
        bytes = 0;
        for (std::size_t i = 0; i < size; ++i)
            bytes += utf8Bytes(c[i]);
    }
    n.size = static_cast<Index>(size);
    n.newlines = newlines;
    n.bytes = bytes;
    n.emptyLineInside = pair;
    n.newlineFirst = size > 0 && c[0].isNewline();
    n.newlineLast = size > 0 && c[size - 1].isNewline();
}

struct Counts {
    Index newlines = 0;
    Index bytes = 0;
};

// The counts of a run of characters: plain ASCII is a byte each.
Counts countsOf(const Character* p, std::size_t n) {
    Counts k;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i].isAscii()) {
            k.newlines += p[i].isNewline();
            ++k.bytes;
        } else {
            k.bytes += utf8Bytes(p[i]);
        }
    }
    return k;
}

// The counts of a chunk after [from, to) was replaced in place, from what went and what came: an
// edit of a few characters (a substitution on every line) then reads those, not the chunk.
void recountAfterEdit(Node& n, Index from, Index to, const Counts& removed, const Counts& added, Index addedSize) {
    const std::vector<Character>& c = n.chars;
    n.size = static_cast<Index>(c.size());
    n.newlines += added.newlines - removed.newlines;
    n.bytes += added.bytes - removed.bytes;
    n.newlineFirst = !c.empty() && c.front().isNewline();
    n.newlineLast = !c.empty() && c.back().isNewline();
    auto newlineAt = [&](Index i) { return c[static_cast<std::size_t>(i)].isNewline(); };
    if (!n.emptyLineInside) {
        // A new pair of newlines holds a character that came, or meets where characters went.
        for (Index i = std::max<Index>(from, 1); i <= std::min(from + addedSize, n.size - 1); ++i)
            if (newlineAt(i - 1) && newlineAt(i)) {
                n.emptyLineInside = true;
                return;
            }
        return;
    }
    // A pair stays unless one of its newlines went or an insertion landed between the two.
    if (removed.newlines == 0 && from != to) return;
    n.emptyLineInside = false;
    for (Index i = 1; i < n.size && !n.emptyLineInside; ++i) n.emptyLineInside = newlineAt(i - 1) && newlineAt(i);
}

// The counts of an inner node, from its children's.
void countInner(Node& n) {
    const Node& l = *n.left;
    const Node& r = *n.right;
    n.size = l.size + r.size;
    n.newlines = l.newlines + r.newlines;
    n.bytes = l.bytes + r.bytes;
    n.newlineFirst = l.newlineFirst;
    n.newlineLast = r.newlineLast;
    n.emptyLineInside = l.emptyLineInside || r.emptyLineInside || (l.newlineLast && r.newlineFirst);
}

NodePtr makeLeaf(std::vector<Character> chars) {
    auto n = std::make_shared<Node>();
    n->chars = std::move(chars);
    countChunk(*n);
    return n;
}

NodePtr makeInner(NodePtr l, NodePtr r) {
    auto n = std::make_shared<Node>();
    n->height = 1 + std::max(l->height, r->height);
    n->left = std::move(l);
    n->right = std::move(r);
    countInner(*n);
    return n;
}

// Joins two trees whose heights differ by at most two.
NodePtr balance(NodePtr l, NodePtr r) {
    if (heightOf(l) > heightOf(r) + 1) {
        if (heightOf(l->left) >= heightOf(l->right)) return makeInner(l->left, makeInner(l->right, std::move(r)));
        const NodePtr& lr = l->right;
        return makeInner(makeInner(l->left, lr->left), makeInner(lr->right, std::move(r)));
    }
    if (heightOf(r) > heightOf(l) + 1) {
        if (heightOf(r->right) >= heightOf(r->left)) return makeInner(makeInner(std::move(l), r->left), r->right);
        const NodePtr& rl = r->left;
        return makeInner(makeInner(std::move(l), rl->left), makeInner(rl->right, r->right));
    }
    return makeInner(std::move(l), std::move(r));
}

NodePtr join(NodePtr l, NodePtr r) {
    if (!l) return r;
    if (!r) return l;
    if (heightOf(l) > heightOf(r) + 1) return balance(l->left, join(l->right, std::move(r)));
    if (heightOf(r) > heightOf(l) + 1) return balance(join(std::move(l), r->left), r->right);
    return makeInner(std::move(l), std::move(r));
}

// Puts `with` in place of the chunk that starts at `pos`. It is at most one level taller than
// the chunk, so balancing each node on the way back up keeps the tree balanced.
NodePtr replaceChunk(const NodePtr& n, Index pos, NodePtr with) {
    if (n->isLeaf()) return with;
    const Index ls = n->left->size;
    if (pos < ls) return balance(replaceChunk(n->left, pos, std::move(with)), n->right);
    return balance(n->left, replaceChunk(n->right, pos - ls, std::move(with)));
}

// Splits at a chunk boundary (i must be one), so no chunk is cut.
std::pair<NodePtr, NodePtr> split(const NodePtr& n, Index i) {
    if (!n || i <= 0) return {nullptr, n};
    if (i >= n->size) return {n, nullptr};
    if (n->isLeaf()) {
        std::vector<Character> a(n->chars.begin(), n->chars.begin() + i);
        std::vector<Character> b(n->chars.begin() + i, n->chars.end());
        return {makeLeaf(std::move(a)), makeLeaf(std::move(b))};
    }
    const Index ls = n->left->size;
    if (i == ls) return {n->left, n->right};
    if (i < ls) {
        auto [a, b] = split(n->left, i);
        return {std::move(a), join(std::move(b), n->right)};
    }
    auto [a, b] = split(n->right, i - ls);
    return {join(n->left, std::move(a)), std::move(b)};
}

NodePtr buildLeaves(std::vector<NodePtr>& leaves, std::size_t from, std::size_t to) {
    if (to - from == 1) return leaves[from];
    const std::size_t mid = from + (to - from) / 2;
    return makeInner(buildLeaves(leaves, from, mid), buildLeaves(leaves, mid, to));
}

// Cuts n characters into the fewest chunks of even size, handing each [at, next) to `piece`.
template <typename Piece> void forEvenPieces(Index n, Piece piece) {
    const Index pieces = (n + kMaxChunk - 1) / kMaxChunk;
    Index at = 0;
    for (Index k = 0; k < pieces; ++k) {
        const Index next = n * (k + 1) / pieces;
        piece(at, next);
        at = next;
    }
}

// A balanced tree over the characters, in chunks of even size.
NodePtr build(std::vector<Character>&& chars) {
    const auto n = static_cast<Index>(chars.size());
    if (n == 0) return nullptr;
    if (n <= kMaxChunk) return makeLeaf(std::move(chars));
    std::vector<NodePtr> leaves;
    leaves.reserve(static_cast<std::size_t>((n + kMaxChunk - 1) / kMaxChunk));
    forEvenPieces(n, [&](Index at, Index next) {
        leaves.push_back(makeLeaf(std::vector<Character>(std::make_move_iterator(chars.begin() + at),
                                                         std::make_move_iterator(chars.begin() + next))));
    });
    return buildLeaves(leaves, 0, leaves.size());
}

// The nodes of a text that nothing else holds, taken apart to be filled again by the text that
// replaces it: a load writes over the chunks it found instead of freeing them and asking for new.
class NodePool {
  public:
    // Takes the nodes of `n` that only this reference holds; shared ones are left to their owners.
    void take(NodePtr&& n) {
        if (!n || n.use_count() != 1) return;
        if (n->isLeaf()) {
            leaves_.push_back(std::move(n));
            return;
        }
        take(std::move(n->left));
        take(std::move(n->right));
        inner_.push_back(std::move(n));
    }
    // A chunk to fill (its characters still there, to be assigned over), or a new one.
    NodePtr leaf() {
        if (nextLeaf_ < leaves_.size()) return std::move(leaves_[nextLeaf_++]);
        return std::make_shared<Node>();
    }
    NodePtr inner(NodePtr l, NodePtr r) {
        if (inner_.empty()) return makeInner(std::move(l), std::move(r));
        NodePtr n = std::move(inner_.back());
        inner_.pop_back();
        n->height = 1 + std::max(l->height, r->height);
        n->left = std::move(l);
        n->right = std::move(r);
        countInner(*n);
        return n;
    }
    NodePtr build(std::vector<NodePtr>& leaves, std::size_t from, std::size_t to) {
        if (to - from == 1) return std::move(leaves[from]);
        const std::size_t mid = from + (to - from) / 2;
        NodePtr l = build(leaves, from, mid);
        return inner(std::move(l), build(leaves, mid, to));
    }

  private:
    std::vector<NodePtr> leaves_;
    std::size_t nextLeaf_ = 0;
    std::vector<NodePtr> inner_;
};

// Eight bytes at a time: bit 7 of each byte of the answer is set exactly where `w` holds `b`.
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char b) {
    const std::uint64_t x = w ^ (0x0101010101010101ULL * b);
    return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}
inline std::uint64_t word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Plain ASCII without a carriage return: every byte is a character of its own (no rule joins
// two such, and CR LF is the only pair of ASCII that forms one cluster).
bool isPlainAscii(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::uint64_t bad = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = word(p + i);
        bad |= (w & ~kLowBits) | bytesEqual(w, '\r');
        if ((i & 4095) == 0 && bad) return false;
    }
    for (; i < n; ++i)
        bad |= p[i] >= 0x80 || p[i] == '\r';
    return bad == 0;
}

// A chunk of plain ASCII bytes, counted from the bytes as it is filled.
NodePtr makeAsciiLeaf(NodePool& pool, const unsigned char* p, std::size_t k) {
    NodePtr n = pool.leaf();
    if (n->bytes == n->size) {
        // A chunk of single-byte characters (or a new one) holds nothing on the heap: its memory
        // is written over without its old characters being read.
        n->chars.resize(k);
        Character* c = n->chars.data();
        for (std::size_t i = 0; i < k; ++i)
            c[i].overwriteInline(Character::packFirst(p[i]));
    } else {
        n->chars.assign(p, p + k);
    }
    Index newlines = 0;
    bool pair = false;
    bool lastWasNewline = false;
    std::size_t i = 0;
    for (; i + 8 <= k; i += 8) {
        const std::uint64_t m = bytesEqual(word(p + i), '\n');
        // Bit 7 of each byte at most: the count without a population-count call, which is a
        // library function on a build for any x86-64.
        newlines += static_cast<Index>(((m >> 7) * 0x0101010101010101ULL) >> 56);
        pair = pair || (m & (m << 8)) != 0 || (lastWasNewline && (m & 0x80));
        lastWasNewline = (m >> 63) != 0;
    }
    for (; i < k; ++i) {
        const bool newline = p[i] == '\n';
        newlines += newline;
        pair = pair || (newline && lastWasNewline);
        lastWasNewline = newline;
    }
    n->height = 0;
    n->size = static_cast<Index>(k);
    n->newlines = newlines;
    n->bytes = static_cast<Index>(k);
    n->newlineFirst = k > 0 && p[0] == '\n';
    n->newlineLast = k > 0 && p[k - 1] == '\n';
    n->emptyLineInside = pair;
    return n;
}

// A balanced tree over plain ASCII, in chunks of even size, each filled and counted in one pass.
NodePtr buildFromAscii(NodePool& pool, std::string_view ascii) {
    const auto* p = reinterpret_cast<const unsigned char*>(ascii.data());
    const auto n = static_cast<Index>(ascii.size());
    if (n == 0) return nullptr;
    std::vector<NodePtr> leaves;
    leaves.reserve(static_cast<std::size_t>((n + kMaxChunk - 1) / kMaxChunk));
    forEvenPieces(n, [&](Index at, Index next) {
        leaves.push_back(makeAsciiLeaf(pool, p + at, static_cast<std::size_t>(next - at)));
    });
    return pool.build(leaves, 0, leaves.size());
}

// Fills chunks with the clusters of a UTF-8 text as the splitter finds them. A pooled chunk's
// old characters are assigned over one by one, so an emoji freed is the memory of the next one made.
class ChunkFiller {
  public:
    ChunkFiller(NodePool& pool, std::vector<NodePtr>& leaves, const bool& wellFormed)
        : pool_(pool), leaves_(leaves), wellFormed_(wellFormed) {}

    void put(Character&& c, std::ptrdiff_t end) {
        if (filled_ == kMaxChunk) [[unlikely]]
            next();
        countNewline(c.isNewline());
        out_[filled_++] = std::move(c);
        end_ = end;
    }
    void putPacked(std::uint64_t bits, std::ptrdiff_t end) {
        if (filled_ == kMaxChunk) [[unlikely]]
            next();
        countNewline(bits == Character::packFirst(U'\n'));
        out_[filled_++].replaceWithPacked(bits);
        end_ = end;
    }
    [[gnu::noinline]] void putAscii(const std::uint8_t* p, std::size_t k) {
        const std::uint8_t* const stop = p + k;
        while (p < stop) {
            if (filled_ == kMaxChunk) next();
            const auto run = static_cast<std::size_t>(std::min<std::ptrdiff_t>(stop - p, kMaxChunk - filled_));
            Character* out = out_ + filled_;
            for (std::size_t i = 0; i < run; ++i) {
                countNewline(p[i] == '\n');
                out[i].replaceWithPacked(Character::packFirst(p[i]));
            }
            filled_ += static_cast<Index>(run);
            end_ += static_cast<std::ptrdiff_t>(run);
            p += run;
        }
    }
    // Closes the last chunk.
    void finish() {
        if (leaf_) close();
    }

  private:
    // The chunk's newlines and whether two stand together, counted as they go in.
    void countNewline(bool newline) {
        newlines_ += newline;
        pair_ |= newline & lastNewline_;
        lastNewline_ = newline;
    }
    [[gnu::noinline]] void next() {
        if (leaf_) close();
        leaf_ = pool_.leaf();
        leaf_->chars.resize(static_cast<std::size_t>(kMaxChunk));
        out_ = leaf_->chars.data();
        filled_ = 0;
    }
    // The counts come from the characters but for the bytes, which the splitter has counted
    // (unless malformed bytes, each part a U+FFFD of three, went before).
    void close() {
        Node& n = *leaf_;
        n.chars.resize(static_cast<std::size_t>(filled_));
        n.height = 0;
        n.size = filled_;
        n.bytes = static_cast<Index>(end_ - start_);
        if (!wellFormed_) [[unlikely]] {
            n.bytes = 0;
            for (const Character& ch : n.chars) n.bytes += utf8Bytes(ch);
        }
        n.newlines = newlines_;
        n.emptyLineInside = pair_;
        n.newlineFirst = filled_ > 0 && n.chars.front().isNewline();
        n.newlineLast = lastNewline_;
        leaves_.push_back(std::move(leaf_));
        start_ = end_;
        newlines_ = 0;
        pair_ = lastNewline_ = false;
    }

    NodePool& pool_;
    std::vector<NodePtr>& leaves_;
    const bool& wellFormed_;
    NodePtr leaf_;
    Character* out_ = nullptr;
    // kMaxChunk until the first cluster, which opens the first chunk.
    Index filled_ = kMaxChunk;
    std::ptrdiff_t start_ = 0;
    std::ptrdiff_t end_ = 0;
    Index newlines_ = 0;
    bool pair_ = false;
    bool lastNewline_ = false;
};

// A balanced tree over the characters of a UTF-8 text, filled chunk by chunk as the text is
// split: one pass, no vector of the whole text.
NodePtr buildFromUtf8(NodePool& pool, std::string_view utf8, bool& wellFormed) {
    wellFormed = true;
    if (isPlainAscii(utf8)) return buildFromAscii(pool, utf8);
    std::vector<NodePtr> leaves;
    leaves.reserve(utf8.size() / kMaxChunk + 2);
    ChunkFiller filler(pool, leaves, wellFormed);
    Clusters::split(utf8, wellFormed, filler);
    filler.finish();
    if (leaves.empty()) return nullptr;
    // A short last chunk shares the characters of the one before it evenly.
    if (leaves.size() > 1 && leaves.back()->size < kMinChunk) {
        std::vector<Character> both = std::move(leaves[leaves.size() - 2]->chars);
        std::vector<Character>& last = leaves.back()->chars;
        both.insert(both.end(), std::make_move_iterator(last.begin()), std::make_move_iterator(last.end()));
        const auto half = static_cast<std::ptrdiff_t>(both.size() / 2);
        leaves[leaves.size() - 2] = makeLeaf(std::vector<Character>(std::make_move_iterator(both.begin()),
                                                                     std::make_move_iterator(both.begin() + half)));
        leaves.back() = makeLeaf(
            std::vector<Character>(std::make_move_iterator(both.begin() + half), std::make_move_iterator(both.end())));
    }
    return pool.build(leaves, 0, leaves.size());
}

// Replaces [from, to) of the chunk at `pos` (offsets inside the chunk) with `mid`. Nodes on the
// way that this text alone holds are changed in place; shared ones are copied first.
void editChunk(NodePtr& slot, Index pos, Index from, Index to, const std::vector<Character>& mid) {
    if (slot->isLeaf()) {
        if (slot.use_count() == 1) {
            std::vector<Character>& c = slot->chars;
            const Counts removed = countsOf(c.data() + from, static_cast<std::size_t>(to - from));
            const Counts added = countsOf(mid.data(), mid.size());
            const Index common = std::min<Index>(to - from, static_cast<Index>(mid.size()));
            std::copy(mid.begin(), mid.begin() + common, c.begin() + from);
            if (static_cast<Index>(mid.size()) > common)
                c.insert(c.begin() + from + common, mid.begin() + common, mid.end());
            else
                c.erase(c.begin() + from + common, c.begin() + to);
            recountAfterEdit(*slot, from, to, removed, added, static_cast<Index>(mid.size()));
            return;
        }
        const std::vector<Character>& old = slot->chars;
        std::vector<Character> c;
        c.reserve(old.size() - static_cast<std::size_t>(to - from) + mid.size());
        c.insert(c.end(), old.begin(), old.begin() + from);
        c.insert(c.end(), mid.begin(), mid.end());
        c.insert(c.end(), old.begin() + to, old.end());
        slot = makeLeaf(std::move(c));
        return;
    }
    if (slot.use_count() != 1) slot = std::make_shared<Node>(*slot);
    Node& n = *slot;
    if (pos < n.left->size)
        editChunk(n.left, pos, from, to, mid);
    else
        editChunk(n.right, pos - n.left->size, from, to, mid);
    countInner(n);
}

// A node of the other text and where it starts.
struct Place {
    const Node* node;
    Index start;
};

// Does the other text hold the node x itself at position pos? Then that stretch is equal for
// free. The walk starts at `from`, which holds all of [pos, pos + size); `deepest` ends as the
// lowest node on the way that still does, so the walks for x's children start there.
bool holdsNode(Place from, const Node* x, Index pos, Place& deepest) {
    const Node* n = from.node;
    Index s = from.start;
    deepest = from;
    while (n) {
        if (n == x) return s == pos;
        if (n->isLeaf() || n->size == x->size) return false;
        const Index l = n->left->size;
        if (pos + x->size <= s + l) {
            n = n->left.get();
        } else if (pos >= s + l) {
            s += l;
            n = n->right.get();
        } else {
            return false;
        }
        deepest = Place{n, s};
    }
    return false;
}

struct IdenticalChars {
    bool operator()(const Character& a, const Character& b) const { return a.identical(b); }
};
struct EquivalentChars {
    bool operator()(const Character& a, const Character& b) const { return a == b; }
};
// Compares no characters: a chunk the other text does not hold in the same place counts as
// different throughout, so the walk costs what the shared structure leaves out.
struct SharedChunks {};

// The first index of x's stretch [xs, xs + size) where b differs (b read at index + delta).
template <typename Eq>
std::optional<Index> firstDiffIn(const Node* x, Index xs, const Text& b, Place hint, Index delta, Eq eq) {
    const Index bs = xs + delta;
    if (bs >= 0 && bs + x->size <= b.count() && holdsNode(hint, x, bs, hint)) return std::nullopt;
    if (!x->isLeaf()) {
        if (auto r = firstDiffIn(x->left.get(), xs, b, hint, delta, eq)) return r;
        return firstDiffIn(x->right.get(), xs + x->left->size, b, hint, delta, eq);
    }
    if constexpr (std::is_same_v<Eq, SharedChunks>) return xs;
    else for (Index k = 0; k < x->size; ++k) {
        const Index j = bs + k;
        if (j < 0 || j >= b.count() || !eq(x->chars[static_cast<std::size_t>(k)], b.at(j))) return xs + k;
    }
    return std::nullopt;
}

template <typename Eq>
std::optional<Index> lastDiffIn(const Node* x, Index xs, const Text& b, Place hint, Index delta, Eq eq) {
    const Index bs = xs + delta;
    if (bs >= 0 && bs + x->size <= b.count() && holdsNode(hint, x, bs, hint)) return std::nullopt;
    if (!x->isLeaf()) {
        if (auto r = lastDiffIn(x->right.get(), xs + x->left->size, b, hint, delta, eq)) return r;
        return lastDiffIn(x->left.get(), xs, b, hint, delta, eq);
    }
    if constexpr (std::is_same_v<Eq, SharedChunks>) return xs + x->size - 1;
    else for (Index k = x->size - 1; k >= 0; --k) {
        const Index j = bs + k;
        if (j < 0 || j >= b.count() || !eq(x->chars[static_cast<std::size_t>(k)], b.at(j))) return xs + k;
    }
    return std::nullopt;
}

void countNodeBytes(const Node* n, std::unordered_set<const void*>& seen, std::size_t& bytes) {
    if (!n || !seen.insert(n).second) return;
    // The node with its shared control block, and a chunk's character storage.
    bytes += sizeof(Node) + 16 + n->chars.capacity() * sizeof(Character);
    countNodeBytes(n->left.get(), seen, bytes);
    countNodeBytes(n->right.get(), seen, bytes);
}

} // namespace

Text::Text(std::string_view utf8) : version_(nextVersion()) {
    bool wellFormed = true;
    NodePool pool;
    root_ = buildFromUtf8(pool, utf8, wellFormed);
}

Text Text::fromUtf8(std::string_view utf8, bool& wellFormed) {
    Text t;
    NodePool pool;
    t.root_ = buildFromUtf8(pool, utf8, wellFormed);
    t.version_ = nextVersion();
    return t;
}

bool Text::assignUtf8(std::string_view utf8) {
    bool wellFormed = true;
    NodePool pool;
    pool.take(std::move(root_));
    root_ = buildFromUtf8(pool, utf8, wellFormed);
    edited();
    return wellFormed;
}

Text::Text(std::vector<Character> chars) : root_(build(std::move(chars))), version_(nextVersion()) {}

Text& Text::operator=(const Text& other) {
    if (this == &other) return *this;
    root_ = other.root_;
    version_ = other.version_;
    cacheLeaf_ = nullptr;
    return *this;
}

Text& Text::operator=(Text&& other) noexcept {
    if (this == &other) return *this;
    root_ = std::move(other.root_);
    other.root_.reset();
    version_ = other.version_;
    other.version_ = 0;
    cacheLeaf_ = nullptr;
    other.cacheLeaf_ = nullptr;
    return *this;
}

Index Text::count() const { return root_ ? root_->size : 0; }

void Text::edited() {
    version_ = nextVersion();
    cacheLeaf_ = nullptr;
}

const Text::Node* Text::descend(Index i, Index& leafStart, Index& newlines) const {
    const Node* n = root_.get();
    Index s = 0;
    Index k = 0;
    while (!n->isLeaf()) {
        const Index l = n->left->size;
        if (i < s + l) {
            n = n->left.get();
        } else {
            s += l;
            k += n->left->newlines;
            n = n->right.get();
        }
    }
    cacheLeaf_ = n;
    cacheStart_ = s;
    leafStart = s;
    newlines = k;
    return n;
}

const Text::Node* Text::leafAt(Index i, Index& leafStart) const {
    if (cacheLeaf_ && i >= cacheStart_ && i < cacheStart_ + cacheLeaf_->size) {
        leafStart = cacheStart_;
        return cacheLeaf_;
    }
    Index newlines = 0;
    return descend(i, leafStart, newlines);
}

const Character& Text::at(Index i) const {
    Index s = 0;
    const Node* leaf = leafAt(i, s);
    return leaf->chars[static_cast<std::size_t>(i - s)];
}

Index Text::newlinesBefore(Index i) const {
    if (!root_ || i <= 0) return 0;
    if (i >= count()) return root_->newlines;
    Index s = 0;
    Index k = 0;
    const Node* leaf = descend(i, s, k);
    return k + newlinesIn(leaf->chars.data(), static_cast<std::size_t>(i - s));
}

Index Text::newlinePosition(Index k) const {
    const Node* n = root_.get();
    Index s = 0;
    while (!n->isLeaf()) {
        const Index l = n->left->newlines;
        if (k < l) {
            n = n->left.get();
        } else {
            k -= l;
            s += n->left->size;
            n = n->right.get();
        }
    }
    for (std::size_t j = 0; j < n->chars.size(); ++j)
        if (n->chars[j].isNewline() && k-- == 0) return s + static_cast<Index>(j);
    return count();
}

namespace {

// The chunks of a many-edit pass, in order: old chunks kept as they are, edited ones with the
// counts worked out from what went and what came, and those that grew too large or shrank too
// small cut evenly or joined to the next and counted afresh.
class LeafList {
  public:
    void keep(const NodePtr& leaf) {
        if (pending_.empty()) {
            leaves_.push_back(leaf);
            return;
        }
        pending_.insert(pending_.end(), leaf->chars.begin(), leaf->chars.end());
        flushPending();
    }
    // A chunk made from an old one, its counts already known; those outside the chunk sizes go
    // the way of fresh characters.
    void add(std::vector<Character>&& chars, const Counts& counts, bool emptyLineInside) {
        const auto n = static_cast<Index>(chars.size());
        if (n == 0) return;
        if (!pending_.empty() || n < kMinChunk) {
            pending_.insert(pending_.end(), chars.begin(), chars.end());
            flushPending();
            return;
        }
        if (n > kMaxChunk) {
            pushEvenly(std::move(chars));
            return;
        }
        auto node = std::make_shared<Node>();
        node->size = n;
        node->newlines = counts.newlines;
        node->bytes = counts.bytes;
        node->newlineFirst = chars.front().isNewline();
        node->newlineLast = chars.back().isNewline();
        node->emptyLineInside = emptyLineInside;
        node->chars = std::move(chars);
        leaves_.push_back(std::move(node));
    }
    // A chunk made and counted outside, when nothing short waits to be joined.
    bool nothingPending() const { return pending_.empty(); }
    void push(NodePtr leaf) { leaves_.push_back(std::move(leaf)); }
    // The chunks, once a short rest is joined to the chunk before it.
    std::vector<NodePtr>& finish() {
        if (!pending_.empty() && !leaves_.empty()) {
            std::vector<Character> last = leaves_.back()->chars;
            leaves_.pop_back();
            last.insert(last.end(), pending_.begin(), pending_.end());
            pending_.swap(last);
        }
        if (!pending_.empty()) pushEvenly(std::move(pending_));
        pending_.clear();
        return leaves_;
    }

  private:
    void flushPending() {
        if (static_cast<Index>(pending_.size()) < kMinChunk) return;
        pushEvenly(std::move(pending_));
        pending_ = std::vector<Character>();
    }
    void pushEvenly(std::vector<Character>&& chars) {
        const auto n = static_cast<Index>(chars.size());
        if (n <= kMaxChunk) {
            leaves_.push_back(makeLeaf(std::move(chars)));
            return;
        }
        forEvenPieces(n, [&](Index at, Index next) {
            leaves_.push_back(makeLeaf(std::vector<Character>(chars.begin() + at, chars.begin() + next)));
        });
    }

    std::vector<NodePtr> leaves_;
    std::vector<Character> pending_; // made but too short for a chunk of its own
};

void subtract(Counts& from, const Counts& k) {
    from.newlines -= k.newlines;
    from.bytes -= k.bytes;
}
void add(Counts& to, const Counts& k) {
    to.newlines += k.newlines;
    to.bytes += k.bytes;
}

// Appends n characters to a vector with room for them: one by one, which for the short runs
// between the edits of a line costs less than a range insert.
void appendRun(std::vector<Character>& to, const Character* p, std::size_t n) {
    if (n > 32) {
        to.insert(to.end(), p, p + n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        to.push_back(p[i]);
}

bool hasEmptyLine(const std::vector<Character>& c) {
    for (std::size_t i = 1; i < c.size(); ++i)
        if (c[i - 1].isNewline() && c[i].isNewline()) return true;
    return false;
}

} // namespace

template <typename F> void Text::forEachLeaf(Index from, Index to, F&& f) const {
    struct Frame {
        const NodePtr* node;
        Index start;
    };
    Frame stack[128];
    int top = 0;
    stack[top++] = Frame{&root_, 0};
    while (top > 0) {
        const Frame fr = stack[--top];
        const Node& n = **fr.node;
        if (fr.start >= to || fr.start + n.size <= from) continue;
        if (n.isLeaf()) {
            f(*fr.node, fr.start);
            continue;
        }
        stack[top++] = Frame{&n.right, fr.start + n.left->size};
        stack[top++] = Frame{&n.left, fr.start};
    }
}

template <typename Edits, typename CharsOf>
bool Text::replaceManyInOnePass(const Edits& edits, CharsOf charsOf) {
    constexpr std::size_t kEditsForOnePass = 16;
    if (edits.size() < kEditsForOnePass || !root_) return false;
    const Index first = edits.front().from;
    const Index last = edits.back().to;
    const ChunkSpan span = chunksAround(first, last);
    // Less than a chunk's least size once edited: the edits one by one then merge the rest.
    Index size = span.end - span.start;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const auto& r = edits[i];
        size += static_cast<Index>(charsOf(r).second) - (r.to - r.from);
    }
    if (size < kMinChunk) return false;
    edited();
    // One walk over the chunks of the stretch, each edit made in the chunk where it starts: a
    // chunk no edit reaches is kept as it is (shared with the text as it was), and an edited one
    // is copied once with its counts corrected by what went and what came, not read again.
    LeafList out;
    std::size_t e = 0;     // the next edit
    Index at = span.start; // the first character not yet kept nor replaced
    forEachLeaf(span.start, span.end, [&](const NodePtr& leaf, Index s) {
        const Index end = s + leaf->size;
        // Insertions at the very end of the stretch go with its last chunk.
        const bool lastChunk = end == span.end;
        auto startsHere = [&](std::size_t i) {
            return i < edits.size() && (edits[i].from < end || (lastChunk && edits[i].from == end));
        };
        if (at <= s && !startsHere(e)) {
            out.keep(leaf);
            at = end;
            return;
        }
        const Character* p = leaf->chars.data();
        const Index keptFrom = std::max(at, s);
        // Edits that each put as many characters as they take, all inside the chunk: the chunk is
        // copied whole and written over where they are.
        bool sameSize = keptFrom == s;
        for (std::size_t i = e; sameSize && startsHere(i); ++i)
            sameSize = edits[i].to <= end &&
                       static_cast<Index>(charsOf(edits[i]).second) == edits[i].to - edits[i].from;
        if (sameSize) {
            std::vector<Character> chars(leaf->chars);
            Counts counts{leaf->newlines, leaf->bytes};
            bool pairMayBeGone = false;
            bool pairFound = false;
            for (; startsHere(e); ++e) {
                const auto& r = edits[e];
                const auto [q, m] = charsOf(r);
                const auto from = static_cast<std::size_t>(r.from - s);
                const Counts removed = countsOf(p + from, m);
                const Counts came = countsOf(q, m);
                subtract(counts, removed);
                add(counts, came);
                pairMayBeGone = pairMayBeGone || removed.newlines > 0;
                for (std::size_t i = 0; i < m; ++i)
                    chars[from + i] = q[i];
                // Only a newline that came can make a pair, with its neighbours or another.
                if (came.newlines > 0)
                    for (std::size_t i = std::max<std::size_t>(from, 1);
                         i <= from + m && i < chars.size() && !pairFound; ++i)
                        pairFound = chars[i - 1].isNewline() && chars[i].isNewline();
            }
            at = end;
            bool emptyLine = pairFound || (leaf->emptyLineInside && !pairMayBeGone);
            if (!emptyLine && leaf->emptyLineInside) emptyLine = hasEmptyLine(chars);
            out.add(std::move(chars), counts, emptyLine);
            return;
        }
        // The new chunk's size, so it is filled without growing.
        Index newSize = end - std::min(keptFrom, end);
        for (std::size_t i = e; startsHere(i); ++i)
            newSize +=
                static_cast<Index>(charsOf(edits[i]).second) - (std::min(edits[i].to, end) - edits[i].from);
        Index kept = keptFrom;
        if (newSize > kMaxChunk && out.nothingPending()) {
            // Grown past a chunk's size: the even pieces it is cut into are filled straight,
            // each counted once full.
            const Index pieces = (newSize + kMaxChunk - 1) / kMaxChunk;
            Index made = 0;
            Index written = 0;
            Index cut = newSize / pieces;
            std::vector<Character> piece;
            piece.reserve(static_cast<std::size_t>(cut));
            auto put = [&](const Character* q, std::size_t m) {
                while (m > 0) {
                    const auto n = std::min(static_cast<std::size_t>(cut - written), m);
                    appendRun(piece, q, n);
                    written += static_cast<Index>(n);
                    q += n;
                    m -= n;
                    if (written < cut) continue;
                    out.push(makeLeaf(std::move(piece)));
                    if (++made == pieces) return;
                    cut = newSize * (made + 1) / pieces;
                    piece = std::vector<Character>();
                    piece.reserve(static_cast<std::size_t>(cut - written));
                }
            };
            for (; startsHere(e); ++e) {
                const auto& r = edits[e];
                if (r.from > kept) put(p + (kept - s), static_cast<std::size_t>(r.from - kept));
                const auto [q, m] = charsOf(r);
                put(q, m);
                kept = std::max(kept, r.to);
            }
            if (kept < end) put(p + (kept - s), static_cast<std::size_t>(end - kept));
            at = std::max(kept, end);
            return;
        }
        std::vector<Character> chars;
        chars.reserve(static_cast<std::size_t>(std::max<Index>(newSize, 0)));
        Counts counts{leaf->newlines, leaf->bytes};
        // A pair of newlines the chunk had stays unless a newline went or something came in
        // between two; a new pair lies next to or inside what came.
        bool pairMayBeGone = false;
        bool pairFound = false;
        if (keptFrom > s) { // the end of an edit that started in a chunk before
            const Counts removed = countsOf(p, static_cast<std::size_t>(std::min(keptFrom, end) - s));
            subtract(counts, removed);
            pairMayBeGone = removed.newlines > 0;
        }
        for (; startsHere(e); ++e) {
            const auto& r = edits[e];
            if (r.from > kept) appendRun(chars, p + (kept - s), static_cast<std::size_t>(r.from - kept));
            const Counts removed =
                countsOf(p + (r.from - s), static_cast<std::size_t>(std::min(r.to, end) - r.from));
            subtract(counts, removed);
            pairMayBeGone = pairMayBeGone || removed.newlines > 0 || r.from == r.to;
            const auto [q, m] = charsOf(r);
            const auto placed = static_cast<Index>(chars.size());
            appendRun(chars, q, m);
            const Counts came = countsOf(q, m);
            add(counts, came);
            // Inside what came and where it meets what stays on its left; on its right, unless the
            // next edit starts right there (its own left side then).
            for (Index i = std::max<Index>(placed, 1); i < static_cast<Index>(chars.size()) && !pairFound;
                 ++i)
                pairFound = chars[static_cast<std::size_t>(i - 1)].isNewline() &&
                            chars[static_cast<std::size_t>(i)].isNewline();
            const bool nextAdjoins = e + 1 < edits.size() && edits[e + 1].from == r.to;
            if (!pairFound && !nextAdjoins && r.to < end && !chars.empty() && chars.back().isNewline() &&
                p[r.to - s].isNewline())
                pairFound = true;
            kept = std::max(kept, r.to);
        }
        if (kept < end) appendRun(chars, p + (kept - s), static_cast<std::size_t>(end - kept));
        at = std::max(kept, end);
        bool emptyLine = pairFound || (leaf->emptyLineInside && !pairMayBeGone);
        if (!emptyLine && leaf->emptyLineInside) emptyLine = hasEmptyLine(chars);
        out.add(std::move(chars), counts, emptyLine);
    });
    std::vector<NodePtr>& leaves = out.finish();
    splice(span, buildLeaves(leaves, 0, leaves.size()));
    return true;
}

void Text::replaceMany(std::vector<Replacement> edits) {
    if (edits.empty()) return;
    const auto charsOf = [](const Replacement& r) { return std::make_pair(r.chars.data(), r.chars.size()); };
    if (replaceManyInOnePass(edits, charsOf)) return;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        replaceRange(it->from, it->to, std::move(it->chars));
}

void Text::replaceMany(const std::vector<Splice>& edits, const std::vector<Character>& source) {
    if (edits.empty()) return;
    const auto charsOf = [&](const Splice& r) { return std::make_pair(source.data() + r.at, r.length); };
    if (replaceManyInOnePass(edits, charsOf)) return;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        replaceRange(
            it->from, it->to,
            std::vector<Character>(source.begin() + static_cast<std::ptrdiff_t>(it->at),
                                   source.begin() + static_cast<std::ptrdiff_t>(it->at + it->length)));
}

namespace {

// Edits that each replace `length` characters from one of `starts`, seen as a list of edits.
struct SameLengthEdits {
    struct Edit {
        Index from;
        Index to;
    };
    const std::vector<Index>& starts;
    Index length;
    std::size_t size() const { return starts.size(); }
    Edit operator[](std::size_t i) const { return Edit{starts[i], starts[i] + length}; }
    Edit front() const { return (*this)[0]; }
    Edit back() const { return (*this)[size() - 1]; }
};

} // namespace

void Text::replaceMany(const std::vector<Index>& starts, Index length, const std::vector<Character>& with) {
    if (starts.empty()) return;
    const auto charsOf = [&](const SameLengthEdits::Edit&) {
        return std::make_pair(with.data(), with.size());
    };
    if (replaceManyInOnePass(SameLengthEdits{starts, length}, charsOf)) return;
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        replaceRange(*it, *it + length, with);
}

std::string Text::str(Index from, Index to) const {
    std::string out;
    if (!root_) return out;
    from = std::max<Index>(from, 0);
    to = std::min(to, count());
    if (from >= to) return out;
    if (from == 0 && to == count()) {
        // The whole text's length in bytes is counted in the tree: one allocation, written
        // through a pointer. Room is still checked at each character, so a count that were
        // wrong would cost a copy, never memory.
        out.resize(static_cast<std::size_t>(root_->bytes));
        char* w = out.data();
        char* end = w + out.size();
        forEachChunk(0, to, [&](const Character* p, std::size_t n) {
            // Locals, not the captured pointers: bytes written through a char pointer may be any
            // object, and the captured ones would be read back from memory after every byte.
            char* at = w;
            char* stop = end;
            for (std::size_t i = 0; i < n; ++i) {
                if (p[i].isAscii() && at < stop) [[likely]] {
                    *at++ = static_cast<char>(p[i].first());
                    continue;
                }
                if (static_cast<std::size_t>(stop - at) < 4 * p[i].codePointCount()) {
                    const auto used = static_cast<std::size_t>(at - out.data());
                    out.resize(used + 4 * p[i].codePointCount() + out.size() / 2);
                    at = out.data() + used;
                    stop = out.data() + out.size();
                }
                at += p[i].writeUtf8(at);
            }
            w = at;
            end = stop;
        });
        out.resize(static_cast<std::size_t>(w - out.data()));
        return out;
    }
    // A part gets a byte a character to start with.
    out.reserve(static_cast<std::size_t>(to - from));
    forEachChunk(from, to, [&](const Character* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i].isAscii())
                out.push_back(static_cast<char>(p[i].first()));
            else
                p[i].appendUtf8(out);
        }
    });
    return out;
}

std::vector<Character> Text::chars(Index from, Index to) const {
    std::vector<Character> out;
    if (to > from) out.reserve(static_cast<std::size_t>(std::min(to, count()) - std::max<Index>(from, 0)));
    forEachChunk(from, to, [&](const Character* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

Text Text::slice(Index from, Index to) const { return Text(chars(from, to)); }

bool Text::identical(const Text& other) const {
    if (version_ == other.version_ && root_ == other.root_) return true;
    if (count() != other.count()) return false;
    return !firstDifference(other);
}

bool Text::equivalent(const Text& other) const {
    if (version_ == other.version_ && root_ == other.root_) return true;
    if (count() != other.count()) return false;
    if (!root_) return true;
    return !firstDiffIn(root_.get(), 0, other, Place{other.root_.get(), 0}, 0, EquivalentChars{});
}

std::optional<Index> Text::firstDifference(const Text& other) const {
    if (root_ == other.root_) return std::nullopt;
    if (root_)
        if (auto d = firstDiffIn(root_.get(), 0, other, Place{other.root_.get(), 0}, 0, IdenticalChars{})) return d;
    if (count() != other.count()) return std::min(count(), other.count());
    return std::nullopt;
}

Index Text::commonSuffix(const Text& other) const {
    if (root_ == other.root_) return count();
    if (!root_) return 0;
    const Index delta = other.count() - count();
    const std::optional<Index> d = lastDiffIn(root_.get(), 0, other, Place{other.root_.get(), 0}, delta, IdenticalChars{});
    return std::min(d ? count() - 1 - *d : count(), other.count());
}

namespace {

// The first i in [from, to) where a newline follows a newline. `newlineBefore` tells whether the
// character before the next one read is a newline.
std::optional<Index> firstEmptyLine(const Node* n, Index s, Index from, Index to, bool& newlineBefore) {
    if (s >= to || s + n->size <= from) return std::nullopt;
    if (s >= from && s + n->size <= to && !n->emptyLineInside && !(newlineBefore && n->newlineFirst)) {
        newlineBefore = n->newlineLast;
        return std::nullopt;
    }
    if (!n->isLeaf()) {
        if (auto r = firstEmptyLine(n->left.get(), s, from, to, newlineBefore)) return r;
        return firstEmptyLine(n->right.get(), s + n->left->size, from, to, newlineBefore);
    }
    for (Index k = std::max(from, s) - s; k < std::min(to, s + n->size) - s; ++k) {
        const bool newline = n->chars[static_cast<std::size_t>(k)].isNewline();
        if (newline && newlineBefore) return s + k;
        newlineBefore = newline;
    }
    return std::nullopt;
}

// The last i in [from, to) holding a newline at the start of a line (i is 0, or a newline is
// before it).
std::optional<Index> lastEmptyLine(const Node* n, Index s, Index from, Index to, const Text& text) {
    if (s >= to || s + n->size <= from) return std::nullopt;
    if (s >= from && s + n->size <= to && !n->emptyLineInside) {
        // Only the node's first character can still start an empty line.
        if (n->newlineFirst && (s == 0 || text.isNewlineAt(s - 1))) return s;
        return std::nullopt;
    }
    if (!n->isLeaf()) {
        if (auto r = lastEmptyLine(n->right.get(), s + n->left->size, from, to, text)) return r;
        return lastEmptyLine(n->left.get(), s, from, to, text);
    }
    for (Index k = std::min(to, s + n->size) - s; k-- > std::max(from, s) - s;) {
        if (!n->chars[static_cast<std::size_t>(k)].isNewline()) continue;
        const Index i = s + k;
        if (i == 0 || (k > 0 ? n->chars[static_cast<std::size_t>(k - 1)].isNewline() : text.isNewlineAt(i - 1))) return i;
    }
    return std::nullopt;
}

} // namespace

std::optional<Index> Text::emptyLineAfter(Index from, Index to) const {
    from = std::max<Index>(from, 1);
    to = std::min(to, count());
    if (from >= to) return std::nullopt;
    bool newlineBefore = isNewlineAt(from - 1);
    return firstEmptyLine(root_.get(), 0, from, to, newlineBefore);
}

std::optional<Index> Text::emptyLineBefore(Index from, Index to) const {
    from = std::max<Index>(from, 0);
    to = std::min(to, count());
    if (from >= to) return std::nullopt;
    return lastEmptyLine(root_.get(), 0, from, to, *this);
}

Index Text::indexAtByte(std::size_t byte, std::size_t& startByte) const {
    const auto b = static_cast<Index>(byte);
    if (!root_ || b >= root_->bytes) {
        startByte = root_ ? static_cast<std::size_t>(root_->bytes) : 0;
        return count();
    }
    const Node* n = root_.get();
    Index index = 0;
    Index skipped = 0;
    while (!n->isLeaf()) {
        if (b - skipped < n->left->bytes) {
            n = n->left.get();
            continue;
        }
        index += n->left->size;
        skipped += n->left->bytes;
        n = n->right.get();
    }
    for (const Character& c : n->chars) {
        const Index length = utf8Bytes(c);
        if (b < skipped + length) break;
        skipped += length;
        ++index;
    }
    startByte = static_cast<std::size_t>(skipped);
    return index;
}

std::optional<Text::Change> Text::changeTo(const Text& after) const {
    if (root_ == after.root_) return std::nullopt;
    const Index na = count();
    const Index nb = after.count();
    const Index shorter = std::min(na, nb);
    // The shared chunks bound the change first, found without reading a character; characters
    // are compared only between those bounds. A text that repeats itself (a line copied into a
    // text of equal lines) then costs what the edit costs, not a read up to where the repetition
    // happens to break; the stretch may come out a few characters wider than the least one.
    Index head = shorter;
    Index tail = 0;
    if (root_ && after.root_) {
        const Place top{after.root_.get(), 0};
        head = std::min(firstDiffIn(root_.get(), 0, after, top, 0, SharedChunks{}).value_or(na), shorter);
        const std::optional<Index> last = lastDiffIn(root_.get(), 0, after, top, nb - na, SharedChunks{});
        tail = std::min(last ? na - 1 - *last : na, shorter - head);
    }
    while (head < shorter - tail && at(head).identical(after.at(head))) ++head;
    while (tail < shorter - head && at(na - 1 - tail).identical(after.at(nb - 1 - tail))) ++tail;
    if (head == na - tail && head == nb - tail) return std::nullopt;
    return Change{head, na - tail, nb - tail};
}

void Text::replaceRange(Index from, Index to, const Text& t) {
    // A large text goes in by its chunks, shared rather than copied (a load, a kind paste).
    if (t.count() <= 4 * kMaxChunk || !root_) {
        if (!root_ && t.root_ && from <= 0 && to >= 0) {
            root_ = t.root_;
            edited();
            return;
        }
        replaceRange(from, to, t.chars(0, t.count()));
        return;
    }
    const Index n = count();
    from = std::clamp<Index>(from, 0, n);
    to = std::clamp<Index>(to, from, n);
    edited();
    const ChunkSpan span = chunksAround(from, to);
    splice(span, join(join(build(chars(span.start, from)), t.root_), build(chars(to, span.end))));
}

Text::ChunkSpan Text::chunksAround(Index from, Index to) const {
    const Index n = count();
    Index start = 0;
    const Node* first = leafAt(from < n ? from : n - 1, start);
    ChunkSpan span{start, start + first->size, true};
    if (to > span.end) {
        Index s = 0;
        const Node* last = leafAt(to - 1, s);
        span.end = s + last->size;
        span.single = false;
    }
    cacheLeaf_ = nullptr;
    return span;
}

void Text::splice(const ChunkSpan& span, NodePtr middle) {
    auto [head, rest] = split(root_, span.start);
    auto [gone, tail] = split(rest, span.end - span.start);
    root_ = join(join(std::move(head), std::move(middle)), std::move(tail));
}

void Text::replaceRange(Index from, Index to, std::vector<Character> mid) {
    const Index n = count();
    from = std::clamp<Index>(from, 0, n);
    to = std::clamp<Index>(to, from, n);
    if (from == to && mid.empty()) return;
    edited();
    if (!root_) {
        root_ = build(std::move(mid));
        return;
    }
    ChunkSpan span = chunksAround(from, to);
    Index& ls = span.start;
    Index& le = span.end;
    const Index newSize = (from - ls) + static_cast<Index>(mid.size()) + (le - to);
    if (span.single && newSize <= kMaxChunk && (newSize >= kMinChunk || root_->isLeaf()) && newSize > 0) {
        editChunk(root_, ls, from - ls, to - ls, mid);
        return;
    }
    std::vector<Character> fresh;
    fresh.reserve(static_cast<std::size_t>(newSize + kMaxChunk));
    forEachChunk(ls, from, [&](const Character* p, std::size_t k) { fresh.insert(fresh.end(), p, p + k); });
    fresh.insert(fresh.end(), std::make_move_iterator(mid.begin()), std::make_move_iterator(mid.end()));
    forEachChunk(to, le, [&](const Character* p, std::size_t k) { fresh.insert(fresh.end(), p, p + k); });
    // A chunk that grew past its size becomes two in its place: the tree is rebalanced on the
    // way back up rather than cut and joined around it.
    if (span.single && static_cast<Index>(fresh.size()) > kMaxChunk && static_cast<Index>(fresh.size()) <= 2 * kMaxChunk) {
        root_ = replaceChunk(root_, ls, build(std::move(fresh)));
        return;
    }
    // Too little left for a chunk of its own: take a neighbour in.
    if (static_cast<Index>(fresh.size()) < kMinChunk) {
        if (le < n) {
            Index s = 0;
            const Node* next = leafAt(le, s);
            fresh.insert(fresh.end(), next->chars.begin(), next->chars.end());
            le = s + next->size;
        } else if (ls > 0) {
            Index s = 0;
            const Node* previous = leafAt(ls - 1, s);
            fresh.insert(fresh.begin(), previous->chars.begin(), previous->chars.end());
            ls = s;
        }
        cacheLeaf_ = nullptr;
    }
    splice(span, build(std::move(fresh)));
}

void Text::insertText(Index at, const Text& t) {
    if (t.empty()) return;
    replaceRange(at, at, t);
}

void Text::insertChar(Index at, const Character& c) { replaceRange(at, at, std::vector<Character>{c}); }

void Text::eraseRange(Index from, Index to) { replaceRange(from, to, std::vector<Character>()); }

void Text::setAt(Index i, const Character& c) {
    if (i < 0 || i >= count() || at(i).identical(c)) return;
    replaceRange(i, i + 1, std::vector<Character>{c});
}

void Text::clear() {
    if (!root_) return;
    root_.reset();
    edited();
}

std::size_t Text::heapBytes(std::unordered_set<const void*>& seen) const {
    std::size_t bytes = 0;
    countNodeBytes(root_.get(), seen, bytes);
    return bytes;
}

Index Text::lineStart(Index i) const {
    const Index p = std::clamp<Index>(i, 0, count());
    if (p == 0) return 0;
    // Most lines are short: look back through the chunk at hand before counting newlines.
    Index s = 0;
    const Node* leaf = leafAt(p - 1, s);
    for (Index k = p - 1; k >= s; --k)
        if (leaf->chars[static_cast<std::size_t>(k - s)].isNewline()) return k + 1;
    if (s == 0) return 0;
    const Index before = newlinesBefore(s);
    return before == 0 ? 0 : newlinePosition(before - 1) + 1;
}

Index Text::lineEnd(Index i) const {
    const Index p = std::clamp<Index>(i, 0, count());
    const Index n = count();
    if (p == n) return n;
    Index s = 0;
    const Node* leaf = leafAt(p, s);
    const Index e = s + leaf->size;
    for (Index k = p; k < e; ++k)
        if (leaf->chars[static_cast<std::size_t>(k - s)].isNewline()) return k;
    if (e == n) return n;
    const Index before = newlinesBefore(e);
    return before == root_->newlines ? n : newlinePosition(before);
}

Index Text::lineCount() const { return 1 + (root_ ? root_->newlines : 0); }

Index Text::lineIndex(Index i) const { return newlinesBefore(std::clamp<Index>(i, 0, count())); }

Index Text::lineStartOfLine(Index n) const {
    if (n <= 0) return 0;
    if (!root_ || n > root_->newlines) return count();
    return newlinePosition(n - 1) + 1;
}

Index Text::normalClamp(Index i) const {
    Index p = std::clamp<Index>(i, 0, count());
    Index s = lineStart(p);
    Index e = lineEnd(p);
    if (s == e) return e;
    return std::min(e - 1, p);
}

Index Text::firstNonBlank(Index i) const {
    Index s = lineStart(i);
    Index e = lineEnd(i);
    if (s == e) return s;
    for (Index k = s; k < e; ++k)
        if (!at(k).isSpaceOrTab()) return k;
    return e - 1;
}

Index Text::cursorVcol(Index i, bool normal) const {
    Index a = std::clamp<Index>(i, 0, count());
    Index s = lineStart(a);
    Index c = 0;
    // Read chunk by chunk: a joined line of a whole text is long.
    forEachChunk(s, a, [&](const Character* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            if (p[k].is(U'\t'))
                c += 8 - (c % 8);
            else
                c += p[k].first() < 0x1100 ? 1 : cellWidth(p[k]);
        }
    });
    if (!normal || a == count()) return c;
    if (at(a).is(U'\t')) return c + (8 - c % 8) - 1;
    return c;
}

Index Text::indexForVcol(Index s, Index v) const {
    if (s >= count()) return count();
    s = std::max<Index>(s, 0);
    Index e = lineEnd(s);
    if (s == e) return s;
    Index c = 0;
    for (Index k = s; k < e; ++k) {
        Index w = at(k).is(U'\t') ? 8 - (c % 8) : cellWidth(at(k));
        if (v < c + w) return k;
        c += w;
    }
    return e;
}

Index Text::lastPosition() const {
    if (empty()) return 0;
    if (endsWithNewline()) return count();
    return count() - 1;
}

bool Text::isEmptyLine(Index i) const {
    if (i < 0 || i > count()) return false;
    return lineStart(i) == lineEnd(i);
}

std::vector<std::pair<Index, Index>> Text::lineRanges() const {
    std::vector<std::pair<Index, Index>> lines;
    lines.reserve(static_cast<std::size_t>(lineCount()));
    Index start = 0;
    Index i = 0;
    forEachChunk(0, count(), [&](const Character* p, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++i) {
            if (p[k].isNewline()) {
                lines.emplace_back(start, i);
                start = i + 1;
            }
        }
    });
    lines.emplace_back(start, count());
    return lines;
}

int Text::cls(Index i, WordKind kind) const {
    if (i < 0 || i >= count()) return 0;
    return CharClass::of(at(i), kind);
}

namespace {

struct Range {
    char32_t lo, hi;
};

constexpr Range kWideRanges[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x4DBF}, {0x4E00, 0xA4CF},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE6F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

struct ClassRange {
    char32_t lo, hi;
    int cls;
};

// Tested in order; the ranges do not overlap.
constexpr ClassRange kClassRanges[] = {
    {0x037E, 0x037E, 2},       {0x0387, 0x0387, 2},       {0x2010, 0x206F, 2},
    {0x2070, 0x2071, 0x2070},  {0x2074, 0x2094, 0x2070},  {0x20A0, 0x27FF, 2},
    {0x2800, 0x28FF, 0x2800},  {0x2E00, 0x2E7F, 2},       {0x29FC, 0x29FD, 2},
    {0x2900, 0x2998, 2},       {0x29D8, 0x29DB, 2},       {0x2E80, 0x2EFF, 0x2E80},
    {0x2F00, 0x2FDF, 0x2F00},  {0x2FF0, 0x2FFF, 0x2FF0},  {0x3001, 0x3020, 2},
    {0x3030, 0x3030, 2},       {0x303D, 0x303F, 2},       {0x3040, 0x309F, 0x3040},
    {0x30A0, 0x30FF, 0x30A0},  {0x3300, 0x9FFF, 0x4E00},  {0xAC00, 0xD7A3, 0xAC00},
    {0xF900, 0xFAFF, 0x4E00},  {0xFE30, 0xFE6B, 2},       {0xFF1A, 0xFF20, 2},
    {0xFF3B, 0xFF40, 2},       {0xFF5B, 0xFF65, 2},       {0xFD3E, 0xFD3F, 2},
    {0xFF00, 0xFF0F, 2},       {0x1F000, 0x1FAFF, 3},     {0x20000, 0x2A6DF, 0x4E00},
    {0x2A700, 0x2EBEF, 0x4E00}, {0x30000, 0x3134F, 0x4E00},
};

bool isWordChar(char32_t u) { return Unicode::isAlphabetic(u) || Unicode::hasNumericType(u) || u == U'_'; }

} // namespace

int cellWidth(const Character& c) {
    char32_t u = c.first();
    for (const auto& r : kWideRanges)
        if (u >= r.lo && u <= r.hi) return 2;
    return 1;
}

namespace CharClass {

std::optional<int> unicodeClass(char32_t u) {
    for (const auto& r : kClassRanges)
        if (u >= r.lo && u <= r.hi) return r.cls;
    return std::nullopt;
}

int of(const Character& c, WordKind kind) {
    if (c.is(U' ') || c.is(U'\t') || c.is(U'\n')) return 0;
    char32_t u = c.first();
    if (u == 0x00A0 || u == 0x3000 || (u >= 0x2000 && u <= 0x200B)) return 0;
    if (kind == WordKind::big) return 1;
    if (u < 0x100) {
        if (u < 0x80) {
            if ((u >= U'a' && u <= U'z') || (u >= U'A' && u <= U'Z') || (u >= U'0' && u <= U'9') || u == U'_') return 1;
            return 2;
        }
        if (u <= 0xBF) return 2;
        return isWordChar(u) ? 1 : 2;
    }
    if (auto k = unicodeClass(u)) return *k;
    return isWordChar(u) ? 1 : 2;
}

} // namespace CharClass

} // namespace KsVim
