// Help files with language sections, printed by the -P, -A and -Y stages.
#pragma once

namespace tarnwick {

// Prints the section of a help file for a language; 1 when printed, 0 otherwise.
int help_file_print(const char* file_name, const char* language);

}  // namespace tarnwick
