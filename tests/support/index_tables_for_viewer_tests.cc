// TEMPORARY, test-only: the index tables' one instance, until the index
// builder, which owns it, is part of the build. Delete this file then.
#include "index/index_tables.h"

Index_Tables g_index;
