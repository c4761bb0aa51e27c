// The files a job names, checked before the run. The module treats a parameter or keyword
// file that it cannot open as an empty one, and it opens the model, boundary and geometry
// files the job names only later in the run, where a missing one ends the job with little to
// go on. The host program finds these files by the module's own rules and says in one line
// each which of them is missing or unreadable.
#pragma once

#include <string>
#include <vector>

namespace host {

// The file the module's input stage will read: the last argument "-S<name>" (also "-s",
// "/S", "/s"; at least one character after the letter) names it; a name of five or more
// characters that ends in ".CFG" (any case) is a keyword file opened as it stands; any other
// name is a parameter file, with ".pcf" added unless the name has at least four characters
// and ends in ".pcf" (any case), except "| stdin", which reads standard input. Parameter
// files are opened like the module's file_open_read: a leading '~' stands for HOME, and no
// other name may begin with '|'.
struct input_file {
    bool given = false;
    bool keyword = false;
    bool standard_input = false;
    std::string name;     // after the suffix rule
    std::string path;     // what gets opened
    std::string refused;  // why the module cannot open it whatever is on disk; "" if it can
};

input_file input_file_of(const std::vector<char*>& args);

// One line when the module will not find what the file should give it: the file is missing,
// a directory or cannot be read. Nothing for standard input or a readable file.
void report_input_file(const input_file& f);

// A model, boundary or geometry file that the job names and the module reads during the run.
struct named_file {
    std::string kind;  // "model file", "boundary file", "geometry file"
    std::string key;   // the parameter or keyword that names it
    std::string path;
};

// The input files named in a readable parameter or keyword file (the last value of a name
// counts). Files the module writes itself under these names (a boundary made by
// *BOUND_STRATEGY 1, the extra model made from *EXTRA_KVX) are left out.
std::vector<named_file> named_files_of(const input_file& f);

// One line for each named file that is missing, a directory or cannot be read; the number
// of lines.
int report_named_files(const std::vector<named_file>& files);

}  // namespace host
