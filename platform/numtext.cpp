// (being written)
#include "platform/numtext.h"
#include <atomic>
namespace { std::atomic<char> g_separator{'.'}; }
char DecimalSeparator() { return g_separator.load(); }
void SetDecimalSeparator(char s) { g_separator.store(s); }
