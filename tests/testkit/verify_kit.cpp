// The in-process whole-job check (see verify_kit.h).
#include "testkit/verify_kit.h"

#include <cstdio>
#include <vector>

namespace testkit {

// Runs the steps in order, path text, header's reference offset, model, then the sweep, and
// returns at the first failure with ok still false and message set, so the report and total count
// only when ok is true.
job_check verify_job(const std::string& model, const std::string& pof, const tarnwick::verify::oracle_tool& tool,
                     double tolerance, double step) {
    namespace v = tarnwick::verify;
    job_check c;
    std::string text;
    // This call and the offset lookup take no message argument, so their failure texts are put
    // together here; the other steps fill in message themselves.
    if (!v::file_bytes(pof, &text)) {
        c.message = "cannot open " + pof;
        return c;
    }
    v::pof_path path;
    if (!v::pof_path_read(text, &path, &c.message)) return c;
    double offset = 0.0;
    if (!v::pof_reference_offset(path.header, tool, &offset)) {
        c.message = "tool reference " + path.header.reference;
        return c;
    }
    std::vector<v::triangle> tris;
    if (!v::stl_triangles_read(model, &tris, &c.message)) return c;
    // Zero is kept as a real tolerance; only a negative one falls through. With radius 5 and none
    // in the header it becomes 0.0005.
    c.tolerance = tolerance >= 0.0 ? tolerance : path.header.has_tolerance ? path.header.tolerance : 1e-4 * tool.radius;
    const v::tool_drop_oracle oracle(tris, tool);
    // A negative step also gets the default, 1.25 for radius 5.
    if (!v::verify_path(path, oracle, {c.tolerance, step > 0.0 ? step : 0.25 * tool.radius, offset}, &c.report,
                        &c.message))
        return c;
    c.total = v::verify_total(c.report);
    c.ok = true;
    return c;
}

std::string job_check_text(const job_check& c) {
    if (!c.ok) return c.message;
    std::string s;
    char line[256];
    for (std::size_t k = 0; k < tarnwick::verify::move_kind_count; ++k) {
        const auto& r = c.report.kinds[k];
        // A kind without a worst or reach value prints 0 there, so read a 0 together with its
        // counts.
        std::snprintf(line, sizeof line, "%s moves %zu samples %zu below %zu worst %.9g line %zu reach %.9g line %zu\n",
                      tarnwick::verify::move_kind_name(static_cast<tarnwick::verify::move_kind>(k)), r.moves,
                      r.samples, r.below, r.has_worst ? r.worst : 0.0, r.line, r.has_reach ? r.reach : 0.0,
                      r.reach_line);
        s += line;
    }
    return s;
}

}  // namespace testkit
