#include "rewrite/html_rewrite.h"
// PLACEHOLDER: being written.
void Html_Rewrite(std::string_view, std::string_view, std::string_view, bool) {}
