#pragma once
// Prints the request budget table: per editor family and key kind, the accessibility requests of
// a key, its time, the time of the same reads asked alone, and our share.
void printRequestBudgets();
