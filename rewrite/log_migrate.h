// Brings a log directory of an older layout (index.htm names) up to date.
#pragma once

void Log_Migrate();
