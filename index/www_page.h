// The www page log_index_www.html: one cell per host that jumps to the
// host's block in the all listing. Written into listing 3's raw listing file
// during the entry loop, then moved over its name.
#pragma once

#include <string_view>

void Www_Header();
// host_number: the host's anchor number; host_page: the all listing's page
// that holds it; position: the zero-based link position of the host's first
// entry on that page.
void Www_Cell(std::string_view host, int host_number, int host_page, int position);
void Www_Footer();
