#include "rewrite/log_migrate.h"
// PLACEHOLDER: being written.
void Log_Migrate() {}
