// The kernel class "Zyklenkern" and its stages.
#include "cycle/base/kernel.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/help.h"
#include "cycle/base/mem.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/frame.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"

namespace tarnwick {

namespace {

bool ends_with_nocase(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // Also keeps the index name.size() - n + i below from wrapping round.
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 may become.
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

// The -S name with the suffix added when the name is shorter than four characters or does
// not end in it.
std::string with_suffix(const char* name, const char* suffix) {
    std::string file = name;
    // The suffix test ignores case, so with ".pcf" the name "part.PCF" stays as it is, while
    // "part" becomes "part.pcf".
    if (file.size() < 4 || !ends_with_nocase(file, suffix)) file += suffix;
    return file;
}

// Fills a frame from four vector entries of a list: the axes into columns 0 to 2 as unit
// vectors, the origin into column 3 as it stands. Entries that are missing or do not parse
// leave their column as it is.
void read_frame(frame16& frame, const param_list* list, const char* const names[4],
                int first_only) {
    // The axis number is the column, and adding 4 and 8 reaches the next two rows: axis 1 fills
    // elements 1, 5 and 9.
    for (int axis = 0; axis < 3; ++axis) {
        param_get_unit_vector(list, names[axis], first_only, &frame[static_cast<std::size_t>(axis)],
                              &frame[static_cast<std::size_t>(axis + 4)],
                              &frame[static_cast<std::size_t>(axis + 8)]);
    }
    param_get_vector(list, names[3], first_only, &frame[3], &frame[7], &frame[11]);
}

// read_frame goes by position in these four tables: the X, Y and Z axes first, the origin last.
constexpr const char* nc_frame_params[4] = {"frameCs_x", "frameCs_y", "frameCs_z", "frameCs_o"};
constexpr const char* tool_frame_params[4] = {"toolCs_x", "toolCs_y", "toolCs_z", "toolCs_o"};
constexpr const char* nc_frame_keywords[4] = {"*NCKO_X", "*NCKO_Y", "*NCKO_Z", "*NCKO_O"};
constexpr const char* tool_frame_keywords[4] = {"*WZKO_X", "*WZKO_Y", "*WZKO_Z", "*WZKO_O"};

}  // namespace

void param_get_vector(const param_list* list, const char* name, int first_only, double* x,
                      double* y, double* z) {
    for (const param_list* p = list; p != nullptr; p = p->next) {
        if (p->name == nullptr || std::strcmp(p->name, name) != 0) continue;
        double v[3];
        // Parsed into v first, so that a value with fewer than three numbers leaves the outputs
        // untouched.
        if (parse_three_numbers(p->value, &v[0], &v[1], &v[2]) == 3) {
            *x = v[0];
            *y = v[1];
            *z = v[2];
        }
        // Stops after the first entry of that name whether or not it parsed. Without it the walk
        // goes on and the last entry that parses wins.
        if (first_only == 1) break;
    }
}

int kern_read_pcf(cycle_class* cycle) {
    if (cycle->short_name != nullptr) {
        // The definitions go into the list first, and the call file is then loaded into that same
        // list.
        const std::string def = std::string(cycle->short_name) + ".def";
        cycle->params = param_file_load(cycle->params, def.c_str(), param_from_def_file);
    }
    return kern_read_pcf_call_file(cycle);
}

int kern_read_pcf_call_file(cycle_class* cycle) {
    if (cycle->parameter_file != nullptr) {
        // The name for standard input must stay exact: with a suffix added, file_open_read would
        // no longer recognise it and would give null for the leading '|'.
        const std::string file = std::strcmp(cycle->parameter_file, "| stdin") == 0
                                     ? std::string(cycle->parameter_file)
                                     : with_suffix(cycle->parameter_file, ".pcf");
        cycle->params = param_file_load(cycle->params, file.c_str(), param_from_call_file);
    }
    // read_frame leaves a column alone when its entry is missing, so the frame needs the identity
    // as its starting value.
    frame_identity(cycle->nc_frame);
    read_frame(cycle->nc_frame, cycle->params, nc_frame_params, 1);
    // The tool frame starts as a copy of the NC frame, so a tool axis that has no usable entry
    // keeps the NC axis.
    frame_copy(cycle->tool_frame, cycle->nc_frame);
    // Must run before the tool frame is read, as it adds the missing toolCs_ entries which the
    // next call looks up.
    param_read_frames(cycle);
    read_frame(cycle->tool_frame, cycle->params, tool_frame_params, 1);
    return 1;
}

// Loads the .CFG keywords into their own list, carries three of them over into the parameter list,
// and then builds both frames from the keyword entries instead of the frameCs_ and toolCs_
// parameters.
int kern_read_cfg(cycle_class* cycle) {
    if (cycle->parameter_file != nullptr) {
        const std::string file = with_suffix(cycle->parameter_file, ".CFG");
        cycle->cfg = cfg_file_load(cycle->cfg, file.c_str(), param_from_call_file);
    }
    for (const param_list* p = cycle->cfg; p != nullptr; p = p->next) {
        if (p->name == nullptr || p->name[0] != '*') continue;
        if (std::strcmp(p->name, "*APT") == 0) {
            cycle->params = param_set(cycle->params, "pofFilename", p->value, param_from_module);
        } else if (std::strcmp(p->name, "*FRAME_ID") == 0) {
            cycle->params = param_set(cycle->params, "zeroPointID", p->value, param_from_module);
        } else if (std::strcmp(p->name, "*FRAME_COMMENT") == 0) {
            // Allows four output bytes for each character of the value and one for the terminator:
            // a comment of 10 characters gets 41 bytes.
            std::string escaped(std::strlen(p->value) * 4 + 1, '\0');
            text_escape(escaped.data(), escaped.size(), p->value);
            // Passing c_str() hands over the text only up to its terminator, without the unused
            // rest of the buffer.
            cycle->params = param_set(cycle->params, "frameComment", escaped.c_str(), param_from_module);
        }
    }
    frame_identity(cycle->nc_frame);
    // With first_only 0 a repeated keyword overrides the earlier ones, unlike the parameter
    // stages, which take the first entry.
    read_frame(cycle->nc_frame, cycle->cfg, nc_frame_keywords, 0);
    frame_copy(cycle->tool_frame, cycle->nc_frame);
    // As in the parameter stage, columns without a *WZKO_ entry keep the NC frame's values copied
    // just before.
    read_frame(cycle->tool_frame, cycle->cfg, tool_frame_keywords, 0);
    return 1;
}

int kern_cycle_end(cycle_class* cycle) {
    // The closing entry is written while the cycle still has its channels; the next call releases
    // them, so the two must not be swapped.
    emit_text_pair(cycle, 0, 104, "cycleEnd", cycle->long_name);
    cycle_channels_free(cycle);
    return 1;
}

// The topic is the name of the parameter that holds the help file's path. Both looked-up texts are
// released here on every path, which also works when one is null.
int cycle_help_text(cycle_class* cycle, const char* topic) {
    char* language = param_get(cycle->params, "SystemLanguage");
    char* file = param_get(cycle->params, topic);
    int result = 0;
    // Without a system language the placeholder is searched for instead; unless a language line
    // names it, the file's default section is used.
    if (file != nullptr) result = help_file_print(file, language != nullptr ? language : "???");
    sys_free(language);
    sys_free(file);
    return result;
}

int kern_help_parameters(cycle_class* cycle) { return cycle_help_text(cycle, "parameters"); }
int kern_help_algorithm(cycle_class* cycle) { return cycle_help_text(cycle, "algorithm"); }
int kern_help_layers(cycle_class* cycle) { return cycle_help_text(cycle, "layers"); }

// The stages are found by position: counted from 0, the input stages stand at 2 and 3, the help
// stages at 6 to 8 and the end stage at 15, with cycle_stage_ok in the others. constinit has the
// object ready before any dynamic initialisation runs, so other globals may refer to it.
constinit cycle_class g_kernel_class = cycle_class_root_head(
    1, 5, 0, 25, 3, 1999, "Zyklenkern",
    {cycle_stage_ok, cycle_stage_ok, kern_read_pcf, kern_read_cfg, cycle_stage_ok,
     cycle_stage_ok, kern_help_parameters, kern_help_algorithm, kern_help_layers,
     cycle_stage_ok, cycle_stage_ok, cycle_stage_ok, cycle_stage_ok, cycle_stage_ok,
     cycle_stage_ok, kern_cycle_end});

}  // namespace tarnwick
