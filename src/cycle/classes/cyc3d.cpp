// Class records of the 3D cycles and the stages of the common 3D cycle: the init stage that
// registers the output channels and sends the run's opening records, the parameter stage that
// reads the common 3D parameters into the record, the polyhedron check of its run stage, and
// the end stage.
#include "cycle/classes/cyc3d.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/frame.h"
#include "cycle/base/kernel.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/cycle_init.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/pof_writer.h"
#include "geom/csys.h"
#include "models/bnd_kvx.h"
#include "models/mesh.h"
#include "platform/platform.h"
#include "pocket/cycle/pocket_hooks.h"

namespace tarnwick {
namespace {

double text_number(const char* text) { return num_atof(text); }

// Reads the parameters of a cycle's list one by one; each conversion leaves the field alone
// when the parameter is missing.
class param_reader {
public:
    explicit param_reader(cycle_class* c) : c_(c) {}
    bool has(const char* name) const {
        char* v = param_get(c_->params, name);
        sys_free(v);
        return v != nullptr;
    }
    // Hands f the list's text and frees it right after, so f must copy whatever it keeps. The
    // return value tells that the parameter was present, not that its text was usable: a malformed
    // vector still gives true.
    template <class F>
    bool with(const char* name, F&& f) const {
        char* v = param_get(c_->params, name);
        if (v == nullptr) return false;
        f(v);
        sys_free(v);
        return true;
    }
    void number(const char* name, double& field) const {
        with(name, [&](const char* v) { field = text_number(v); });
    }
    void magnitude(const char* name, double& field) const {
        with(name, [&](const char* v) { field = std::fabs(text_number(v)); });
    }
    // The comparison is exact, so "TRUE" or "1" clears the flag just as "false" does. A default of
    // 1, as for smoothVectors, therefore survives when the parameter is missing but not when it
    // has an unknown value.
    void flag(const char* name, int& field) const {
        with(name, [&](const char* v) { field = std::strcmp(v, "true") == 0 ? 1 : 0; });
    }
    // The record owns the copy. It is made before the old text is freed, so when str_dup returns
    // null the field keeps its earlier text.
    void text(const char* name, char*& field) const {
        with(name, [&](const char* v) {
            if (char* copy = str_dup(v)) {
                sys_free(field);
                field = copy;
            }
        });
    }
    void vector(const char* name, vec3& field) const {
        with(name, [&](const char* v) { (void)parse_xyz(v, &field); });
    }
    struct code_row {
        const char* text;
        int code;
    };
    // Separates a missing parameter from an unknown word: the first keeps the default, the second
    // gives other. For toolType, whose default is 1, a missing entry stays 1, "endMill" gives 2
    // and an unlisted word gives 3.
    void code(const char* name, int& field, std::initializer_list<code_row> rows, int other) const {
        with(name, [&](const char* v) {
            field = other;
            for (const code_row& r : rows) {
                if (std::strcmp(v, r.text) == 0) {
                    field = r.code;
                    break;
                }
            }
        });
    }

private:
    cycle_class* c_;
};

cyc3d_class* as_cyc3d(cycle_class* c) { return static_cast<cyc3d_class*>(c); }

// The result is borrowed from the record and goes stale once tempDirectory is replaced or
// released.
const char* temp_directory(const cyc3d_class* c) {
    return c->tempDirectory != nullptr ? c->tempDirectory : ".";
}

}  // namespace

// Works on a local copy because each comma is overwritten with a terminator before the number in
// front of it is converted. The coordinates are stored as they are found, so "5,6" returns -1 with
// x already set to 5 and y and z untouched.
int parse_xyz(const char* text, vec3* out) {
    char copy[256];
    str_copy_bounded(copy, sizeof copy, text);
    char* first = std::strchr(copy, ',');
    if (first == nullptr) return -1;
    *first = '\0';
    out->x = text_number(copy);
    char* second = std::strchr(first + 1, ',');
    if (second == nullptr) return -1;
    *second = '\0';
    out->y = text_number(first + 1);
    out->z = text_number(second + 1);
    return 1;
}

int cycle_call_parent_stage(cycle_class* cycle, cycle_slot slot) {
    cycle_class* parent = cycle->parent;
    if (parent == nullptr) return 1;
    // The parent's stage runs on this same record and may call this function again. Without the
    // move it would find its own class as parent once more and recurse without end; with it, a
    // call from kvRmat reaches kvPecl, and a nested one reaches kvCyc3d.
    cycle->parent = parent->parent;
    const cycle_stage_fn fn = parent->slot(slot);
    // An empty slot counts as success, as a record without a parent does, and the search does not
    // go on to the grandparent.
    const int result = fn != nullptr ? fn(cycle) : 1;
    // The pointer must be put back before returning, or the next stage called through this record
    // would start one class too high.
    cycle->parent = parent;
    return result;
}

// The value -2 has to be tested ahead of the other negatives: -2 gives 100, -1 gives 1, and 0 or 7
// gives 0. A null cycle still gets the signal as the return value.
int cycle_signal_from_result(cycle_class* cycle, int result) {
    const int signal = result == -2 ? 100 : (result < 0 ? 1 : 0);
    if (cycle != nullptr) cycle->signal_out = signal;
    return signal;
}

// Works from the names in the record, so it must run before a run start resets them. An entry that
// is empty or starts with a blank holds no file name and is skipped. Results of the removals are
// ignored because a run need not have created each file.
void temp_files_remove(cycle_class* cycle) {
    cyc3d_class* c = as_cyc3d(cycle);
    if (c->removeTempFiles != 1) return;
    for (const work_file_name& name : c->work_files) {
        if (name[0] != '\0' && name[0] != ' ') (void)std::remove(name.data());
    }
    // These fixed names carry no directory, so they are looked up in the process's current
    // directory and not in tempDirectory.
    for (const char* name : {"tmp.pcf", "tmp.pof", "tmp.dxf", "tmp.kvx"}) (void)std::remove(name);
}


int cyc3d_init(cycle_class* cycle) {
    cyc3d_class* c = as_cyc3d(cycle);
    const cycle_output_switches on = cycle_output_switches_read(cycle);
    const bool nc_output = on.nc_output;
    const bool drill_points = on.drill_points;
    const bool original = on.original;

    // Fills geometry_source, which cyc3d_frame later tests to decide whether the geometry
    // conversion runs. The record owns this text and release_texts frees it.
    cycle_init_geometry_source(cycle, &c->geometry_source);
    char* message_file = cycle_init_message_file(cycle, c->default_message_file);

    // The channels are registered before the first emit call below, so that the opening records
    // find them in place.
    cycle_init_channels(cycle, on);
    (void)cycle_channel_register(cycle, 35, pof_line_handler(35), pof_kvx_handler(35), 1);
    (void)cycle_channel_register(cycle, 36, pof_line_handler(36), pof_kvx_handler(36), 1);
    (void)cycle_channel_register(cycle, 41, callback_noop, callback_noop, 1);
    (void)cycle_channel_register(cycle, 42, callback_noop, callback_noop, 1);

    if (cycle->keyword_mode != 0) cycle->keyword_output = 1;

    emit_text_pair(cycle, 0, 103, "cycle", cycle->long_name);
    // The message file name belongs to this function, which frees it once the record has been
    // sent; null means that no such record goes out.
    if (message_file != nullptr) {
        emit_text_pair(cycle, 0, 109, "msgFile", message_file);
        sys_free(message_file);
    }
    // Builds the comma-separated layer list in the order of the calls. With nc_output and
    // drill_points on and original off it reads "3,30,32,12,35,36,41,42".
    std::string layers;
    auto layer = [&](unsigned n) {
        layers += (layers.empty() ? "" : ",") + std::to_string(n);
    };
    if (nc_output) layer(3);
    if (drill_points) layer(30);
    if (nc_output) layer(32);
    if (original) layer(33);
    // These five layers are announced whatever the output switches say; 35, 36, 41 and 42 match
    // the channels registered unconditionally above.
    for (unsigned n : {12u, 35u, 36u, 41u, 42u}) layer(n);
    emit_text_pair(cycle, 0, 110, "layers", layers.c_str());

    cycle_comments_emit(cycle);
    tool_axis_in_frame(cycle, 0.0, 0.0, 1.0);
    // A job id of zero or below means that no job part is begun.
    if (const std::int32_t job = param_job_id(cycle->params); job > 0)
        (void)job_part_begin(cycle, job, nullptr, nullptr);
    return 1;
}

int cyc3d_read_parameters(cycle_class* cycle) {
    cyc3d_class* c = as_cyc3d(cycle);
    const param_reader p(cycle);
    int result = 1;
    // Reports a missing parameter, for instance as "1,(toolDiameter)", and lets reading continue.
    // One pass can thus report both required parameters and still fill the rest of the record
    // before the stage returns 0.
    auto missing = [&](const char* name) {
        char text[300];
        std::snprintf(text, sizeof text, "1,(%s)", name);
        emit_text_pair(cycle, 0, 102, "error", text);
        result = 0;
    };
    // A polySource the record holds counts; every run starts without one (cyc3d_run_start).
    p.text("polySource", c->polySource);
    if (c->polySource == nullptr) missing("polySource");
    // Presence is taken from the list and not from the field, since the default of 10 would hide a
    // missing diameter.
    if (!p.with("toolDiameter", [&](const char* v) { c->toolDiameter = text_number(v); }))
        missing("toolDiameter");

    p.text("geoSource", c->geoSource);
    p.text("toolName", c->toolName);
    p.code("toolType", c->toolType, {{"ballMill", 1}, {"endMill", 2}}, 3);
    p.magnitude("cornerRadius", c->cornerRadius);
    p.number("allowance", c->allowance);
    p.magnitude("infeedDepth", c->infeedDepth);
    p.magnitude("infeedLength", c->infeedLength);
    p.magnitude("clearanceDistance", c->clearanceDistance);
    p.number("clearancePlane", c->clearancePlane);
    p.number("jumpStepDistance", c->jumpStepDistance);
    p.code("rapidMode", c->rapidMode, {{"plane", 0}}, 1);
    p.number("surface", c->surface);
    p.number("depth", c->depth);
    p.code("boundaryMode", c->boundaryMode, {{"axis", 0}, {"to", 2}, {"past", 3}}, 1);
    p.code("approachType", c->approachType, {{"axis", 1}, {"circle", 2}, {"ramp", 8}}, 3);
    p.code("leavingType", c->leavingType, {{"axis", 1}, {"circle", 2}}, 3);
    // Three states result: 0 when the parameter is missing, 2 for "true" and 1 for any other text,
    // "false" included.
    p.code("returnMacro", c->returnMacro, {{"true", 2}}, 1);
    p.number("approachLength", c->approachLength);
    p.number("leavingLength", c->leavingLength);
    p.number("maxOutputLine", c->maxOutputLine);
    p.code("toolReference", c->toolReference, {{"tip", 1}}, 2);
    p.text("tempDirectory", c->tempDirectory);
    p.number("planeFeedrate", c->planeFeedrate);
    p.number("zFeedrate", c->zFeedrate);
    p.number("spindleSpeed", c->spindleSpeed);
    p.code("spindleRotation", c->spindleRotation, {{"counterClockwise", 2}}, 1);
    p.code("coolant", c->coolant, {{"true", 1}}, 2);
    p.vector("frameCs_o", c->frameCs_o);
    p.vector("frameCs_x", c->frameCs_x);
    p.vector("frameCs_y", c->frameCs_y);
    p.vector("frameCs_z", c->frameCs_z);
    p.vector("toolCs_o", c->toolCs_o);
    p.vector("toolCs_x", c->toolCs_x);
    p.vector("toolCs_y", c->toolCs_y);
    p.vector("toolCs_z", c->toolCs_z);
    // The mesh scale is touched only when the parameter is present; otherwise the value the mesh
    // code already holds stays in force.
    if (p.with("ScaleXYZ", [&](const char* v) { (void)parse_xyz(v, &c->ScaleXYZ); }))
        mesh_scale_set(c->ScaleXYZ);
    // Accepts a text with exactly five commas, that is six fields: "1,2,3,4,5,6" is stored as
    // "1/2/3/4/5/6". With any other count the record's frame is left as it was, which is null
    // after a run start.
    p.with("frame", [&](const char* v) {
        std::string text = v;
        int commas = 0;
        for (char& ch : text) {
            if (ch == ',') {
                ch = '/';
                ++commas;
            }
        }
        if (commas == 5) {
            if (char* copy = str_dup(text.c_str())) {
                sys_free(c->frame);
                c->frame = copy;
            }
        }
    });
    // The two switches have a meaning only together with a frame text. Without one they stay as
    // they are, and both send functions return at once.
    if (c->frame != nullptr) {
        p.flag("frameOn", c->frameOn);
        p.flag("frameOff", c->frameOff);
    }
    p.code("lengthOfUnit", c->lengthOfUnit, {{"inch", 1}}, 0);
    p.magnitude("machiningTolerance", c->machiningTolerance);
    p.code("ncFormat", c->ncFormat, {{"dsplineFormat", 1}, {"polyFormat", 2}}, 0);
    p.magnitude("feedrateReductionAngle", c->feedrateReductionAngle);
    p.magnitude("circularMacroDirection", c->circularMacroDirection);
    p.magnitude("circularMacroSegmentAngle", c->circularMacroSegmentAngle);
    p.flag("reverseDirection", c->reverseDirection);
    p.flag("infeedDirection", c->infeedDirection);
    p.code("removeTempFiles", c->removeTempFiles, {{"false", 0}}, 1);
    // The separate mark lets an explicit start point of 0,0,0 be told from the default, which has
    // the same coordinates.
    if (p.with("startPoint", [&](const char* v) { (void)parse_xyz(v, &c->startPoint); }))
        c->start_point_given = 1;
    p.vector("polyCs_o", c->polyCs_o);
    p.vector("polyCs_x", c->polyCs_x);
    p.vector("polyCs_y", c->polyCs_y);
    p.vector("polyCs_z", c->polyCs_z);
    p.flag("smoothStepover", c->smoothStepover);
    p.code("slopeCondition", c->slopeCondition,
           {{"zlevel", 2}, {"mixed", 1}, {"true", 1}, {"horizontal", 3}}, 0);
    p.magnitude("slopeAngle", c->slopeAngle);
    // The second spelling writes the same field as "smoothStepover" above. When a list has both,
    // this later read wins: "true" there and "false" here leaves 0.
    p.flag("smoothStepOver", c->smoothStepover);
    // Presence must be noted separately, because the field's default of 900 looks like a given
    // value when the planes are settled below.
    const bool retract_given = p.has("retractPlane");
    p.number("retractPlane", c->retractPlane);
    // Several words share a code: "lead" and "offset" give 1, "climb" and "lag" give 2. An
    // unlisted word gives 0, the same as the default.
    p.code("tiltStrategy", c->tiltStrategy,
           {{"tilt", 3}, {"radial", 5}, {"lead", 1}, {"climb", 2}, {"lag", 2}, {"offset", 1}}, 0);
    p.number("tiltAngle", c->tiltAngle);
    p.number("maxTiltAngle", c->maxTiltAngle);
    p.number("tiltOffset", c->tiltOffset);
    p.number("fanDistance", c->fanDistance);
    p.flag("checkToolHolder", c->checkToolHolder);
    p.flag("avoidCollision", c->avoidCollision);
    p.number("approachAxialLength", c->approachAxialLength);
    p.number("leavingAxialLength", c->leavingAxialLength);
    p.number("maxOutputAngle", c->maxOutputAngle);
    p.flag("smoothVectors", c->smoothVectors);
    p.number("smoothInterval", c->smoothInterval);
    p.flag("pivotSmooth", c->pivotSmooth);
    p.number("pivotHeight", c->pivotHeight);
    p.flag("autoIndex", c->autoIndex);
    p.number("maxSegmentAngle", c->maxSegmentAngle);
    p.number("connectMacroRadius", c->connectMacroRadius);
    p.number("connectMacroHeight", c->connectMacroHeight);
    p.flag("fixedInclination", c->fixedInclination);
    p.number("angleB", c->angleB);
    p.number("angleC", c->angleC);
    p.text("extraPolySource", c->extraPolySource);
    if (!earlier_release()) p.number("reducedFeedrate", c->reducedFeedrate);  // not read there

    // The name is built here because tempDirectory must have been read first. It stays in
    // work_files, where temp_files_remove finds it.
    temp_name_pid(c->work_files[static_cast<std::size_t>(work_file::cfg)].data(),
                  work_file_name_size, temp_directory(c), "cfg");
    // A missing retract plane follows the clearance plane, and a given one is capped by it, so the
    // offset passed on is not negative. With clearancePlane 50, a missing retractPlane becomes 50
    // with offset 0, 30 gives offset 20, and 80 is cut to 50 with offset 0.
    if (!retract_given) c->retractPlane = c->clearancePlane;
    if (c->retractPlane > c->clearancePlane) c->retractPlane = c->clearancePlane;
    clearance_plane_offset_set(c->clearancePlane - c->retractPlane);
    return result;
}

// Sets the workplane and the two module frames from the record's parameter vectors.
void cyc3d_set_frames(cyc3d_class* c) {
    (void)frame_set_workplane(&c->polyCs_o, &c->polyCs_x, &c->polyCs_y, &c->polyCs_z);
    // Mind the crossing: frameCs goes to frame b and toolCs to frame a. Both have to be set before
    // csys_init prepares them.
    csys_set_b(&c->frameCs_o, &c->frameCs_x, &c->frameCs_y, &c->frameCs_z);
    csys_set_a(&c->toolCs_o, &c->toolCs_x, &c->toolCs_y, &c->toolCs_z);
    (void)csys_init();  // a singular frame leaves the frames unprepared; the computation checks
}

void cyc3d_send_frame_on(cyc3d_class* c) {
    if (c->frame == nullptr) return;
    cycle_arg(c, "frame", c->frame);
    if (c->frameOn == 1) cycle_arg(c, "tr", "frameOn");
}

// Ends the use of the frame: the text is freed and the pointer cleared, so later calls of either
// send function do nothing and release_texts does not free it twice. It must therefore come after
// cyc3d_send_frame_on.
void cyc3d_send_frame_off(cyc3d_class* c) {
    if (c->frame == nullptr) return;
    if (c->frameOff == 1) cycle_arg(c, "tr", "frameOff");
    sys_free(c->frame);
    c->frame = nullptr;
}

// Needs the record filled by cyc3d_init and cyc3d_read_parameters. The frames and the conversion's
// binding are set up first, then the NC context, and the polyhedron is read between the frame-on
// and frame-off output.
int cyc3d_frame(cycle_class* cycle) {
    cyc3d_class* c = as_cyc3d(cycle);
    cyc3d_set_frames(c);
    cycle_defaults_wire();  // the conversion's binding to this record
    if (c->geometry_source != nullptr) (void)bnd_from_kvx(cycle);  // its result is not checked
    nc_set_context(cycle);
    nc_set_point_buffering(c->ncFormat);
    cyc3d_send_frame_on(c);
    const char* poly = c->polySource != nullptr ? c->polySource : "";
    // The polyhedron is read only to learn whether it can be read: each mesh is released at once
    // and its pointer serves just as the success mark. The second form is tried only after the
    // first has succeeded.
    mesh_node_b* b = mesh_from_polyhedron_b(poly, "POLY", 1);
    mesh_list_free_b(b);
    mesh_node* a = b != nullptr ? mesh_from_polyhedron_a(poly, "POLY", 1, 1) : nullptr;
    mesh_list_free_a(a);
    if (b == nullptr || a == nullptr) {
        msg_string(9, 332, "* Fehler beim lesen der Datei %s", poly);
        return 0;
    }
    cyc3d_send_frame_off(c);
    temp_files_remove(cycle);
    return 1;
}

// Not constexpr, unlike release_texts, which calls it for non-null texts only. The make functions
// below can run at compile time because each owned text starts as null; a non-null default for one
// of them would stop the constinit records from compiling.
void cyc3d_class::release_text(char* text) { sys_free(text); }

int cyc3d_cycle_end(cycle_class* cycle) { return kern_cycle_end(cycle); }
int cyc3d_help_parameters(cycle_class* cycle) { return kern_help_parameters(cycle); }
int cyc3d_help_algorithm(cycle_class* cycle) { return kern_help_algorithm(cycle); }
int cyc3d_help_layers(cycle_class* cycle) { return kern_help_layers(cycle); }

namespace {
// Marks a stage that a class does not supply; cycle_call_parent_stage takes it as success.
constexpr cycle_stage_fn none = nullptr;

// Assigns just the cycle_class head, so the parameter fields keep their defaults from the class
// definition. The stage table is positional, with parameter reading in the eleventh place and the
// frame stage in the fourteenth, so an entry put in or left out shifts those behind it.
constexpr cyc3d_class make_cyc3d() {
    cyc3d_class c;
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_kernel_class, 0, 5, 0, 28, 3, 2001, "Varnholt 3D Common Cycle", "kvCyc3d",
        {cycle_stage_fail, cyc3d_init, none, none, none, none, cyc3d_help_parameters,
         cyc3d_help_algorithm, cyc3d_help_layers, cycle_stage_ok, cyc3d_read_parameters,
         cycle_stage_ok, cycle_stage_ok, cyc3d_frame, cycle_stage_ok, cyc3d_cycle_end});
    // Set after the head assignment, which would otherwise overwrite it.
    c.run_start = cyc3d_run_start;
    return c;
}

constexpr pecl_class make_pecl() {
    pecl_class c;
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_cyc3d_class, 1004, 6, 0, 8, 6, 2001, "Varnholt 3D Pencil Milling Cycle", "kvPecl",
        {none, none, none, none, none, none, none, cyc3d_help_algorithm, cyc3d_help_layers, none,
         pecl_read_parameters, pecl_apply_list, cycle_read_retract_plane, pecl_frame,
         cycle_check_retract_plane, none});
    c.run_start = cyc3d_run_start;
    // Replaces the inherited default of 100. Since the run start rebuilds the record through this
    // function, a class default has to be changed here to last beyond the first run.
    c.jumpStepDistance = 10;
    c.default_message_file = "cvpecltl.loc";
    return c;
}

// Starts from the pencil milling fields but does not take over what make_pecl sets, which is why
// the jump step of 10 is repeated. Smooth stepover is on and the reference tool diameter is 20,
// where kvPecl has 0 for both.
constexpr rmat_class make_rmat() {
    rmat_class c;
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_pecl_class, 1003, 6, 0, 8, 6, 2001, "Varnholt 3D Rest Machining Cycle", "kvRmat",
        {none, none, none, none, none, none, none, cyc3d_help_algorithm, cyc3d_help_layers, none,
         rmat_read_parameters, rmat_apply_list, cycle_read_retract_plane, rmat_frame,
         cycle_check_retract_plane, none});
    c.jumpStepDistance = 10;
    c.smoothStepover = 1;
    c.run_start = cyc3d_run_start;
    c.referenceToolDiameter = 20;
    c.default_message_file = "cvrmattl.loc";
    return c;
}
}  // namespace

// Constant initialisation makes the records complete before any dynamic initialiser runs, so they
// can point at one another whatever the order of start-up.
constinit cyc3d_class g_cyc3d_class = make_cyc3d();
constinit pecl_class g_pecl_class = make_pecl();
constinit rmat_class g_rmat_class = make_rmat();
constinit pecl_class* g_pecl_cycle = &g_pecl_class;

namespace {
// Points the geometry conversion at the 3D cycle's fields.
int cyc3d_bnd_kvx_bind(cycle_class* cycle, bnd_kvx_target* t) {
    // The source, directory and segment angle are handed over as they stand now, so the parameters
    // must have been read before. The heights, direction, start point and given marks go as
    // addresses, which lets the conversion write into the record.
    cyc3d_class* c = as_cyc3d(cycle);
    // Takes the text set by the init stage, not the geoSource parameter.
    t->geo_source = c->geometry_source;
    t->temp_directory = temp_directory(c);
    t->segment_angle = c->circularMacroSegmentAngle;
    t->surface = &c->surface;
    t->depth = &c->depth;
    t->infeed_direction = &c->infeedDirection;
    t->start_point = &c->startPoint;
    t->start_point_given = &c->start_point_given;
    t->synch_given = &c->synch_given;
    // Slots are matched by name, so the two enumerations need not share an order. The spare and
    // cfg names are not handed to the conversion.
    const auto field = [&](work_file w) { return c->work_files[static_cast<std::size_t>(w)].data(); };
    t->work_file[static_cast<int>(bnd_kvx_out::bnd)] = field(work_file::bnd);
    t->work_file[static_cast<int>(bnd_kvx_out::prf)] = field(work_file::prf);
    t->work_file[static_cast<int>(bnd_kvx_out::pr2)] = field(work_file::pr2);
    t->work_file[static_cast<int>(bnd_kvx_out::snc)] = field(work_file::snc);
    t->work_file[static_cast<int>(bnd_kvx_out::trc)] = field(work_file::trc);
    t->work_file[static_cast<int>(bnd_kvx_out::seg)] = field(work_file::seg);
    t->work_file_size = work_file_name_size;
    return 1;
}
}  // namespace

void cycle_defaults_install() {
    pof_callbacks_install(&pocket_pof_hooks);
    bnd_kvx_binding_set(cyc3d_bnd_kvx_bind);
}

void cycle_defaults_wire() {
    // The local static runs the installation on the first call and does nothing afterwards. Code
    // that resets the tables later has to call cycle_defaults_install itself, since calling this
    // function again would not restore them.
    static const bool wired = [] {
        cycle_defaults_install();
        return true;
    }();
    (void)wired;
}

// The record is recognised by its address, and each must be rebuilt by its own make function or it
// would get another class's defaults. A record other than these three keeps its fields and gets
// just the module reset.
void cyc3d_run_start(cycle_class* cycle) {
    if (cycle == &g_cyc3d_class) {
        // Texts are released before the reset, which puts null pointers in their place and would
        // otherwise leak them.
        g_cyc3d_class.release_texts();
        cycle_fields_reset(g_cyc3d_class, make_cyc3d());
    } else if (cycle == &g_pecl_class) {
        g_pecl_class.release_texts();
        cycle_fields_reset(g_pecl_class, make_pecl());
    } else if (cycle == &g_rmat_class) {
        g_rmat_class.release_texts();
        cycle_fields_reset(g_rmat_class, make_rmat());
    }
    module_run_start();
}

cycle_class* cycle_class_current() {
    // Wiring comes first, so a caller that gets the record from here already has the function
    // tables installed.
    cycle_defaults_wire();
    return &g_rmat_class;
}

}  // namespace tarnwick
