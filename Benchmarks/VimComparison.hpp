#pragma once

#include <string>
#include <utility>
#include <vector>

namespace KsVimBench {

// Prints the engine's time beside Vim's for the whole-range commands, loading, the first search
// and a long undo history (the engine's alone when /usr/bin/vim is not there). `self` is this
// program, run again for the measurements that need a fresh process.
void compareWithVim(const char* self);

// The first search of a fresh process, printed in seconds: run as "--child=first-search".
int firstSearchChild();

// One memory measurement in a fresh process, "name:argument", its figures printed as
// "key value" lines: run as "--child=memory:...". A fresh process sees neither the heap another
// benchmark left nor its resident pages, so a full run reports what a run alone does.
int memoryChild(const std::string& which);
// Runs a memory measurement in a fresh process and returns its figures.
std::vector<std::pair<std::string, double>> runMemoryChild(const std::string& which);

} // namespace KsVimBench
