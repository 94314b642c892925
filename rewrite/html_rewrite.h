// The HTML link localiser: a saved page's links are pointed at the local
// copies, its first title gets the date tag, a BASE tag is taken over.
#pragma once

#include <string_view>

void Html_Rewrite(std::string_view dir_part, std::string_view name_part, std::string_view stamp,
                  bool special_host);
