// The Z-level settings of a rest run, filled from the keyword block through the two keyword
// tables: every copied field is found by its keyword in both records, so the copy follows the
// tables and converts between the integer widths where the records differ.
#include "rest/zsections.h"

#include <cstdint>
#include <cstring>

#include "cycle/base/cfg_block.h"
#include "cycle/base/zfin_settings.h"
#include "rest/bicontact.h"

namespace tarnwick {
namespace {

// The keyword block's values copied as they are (the Z-level field of the same keyword).
constexpr const char* copied_keywords[] = {
    "*PRECISION", "*FRTYP", "*FRRADIUS", "*FRBOGEN", "*AUFMASS", "*STEP_MIN", "*STEP_MAX", "*APPROX",
    "*THICK_SHAFT", "*COLL_CHECK_5AX", "*ZUST_EILGANG", "*MULTI_POLY", "*TIP_LENGTH", "*SHAFT_DIAMETER",
    "*CHAMFER_LENGTH", "*HOLDCHECK", "*HOLDCHECK_MODE", "*HOLDCHECK_CLEARFACTOR", "*BACKDRAFT",
    "*AVOID_EXACT", "*WCOLL", "*WCOLL_HTOL", "*FILLET_RADIUS", "*HOLDER_3DF", "*HEAD_3DF", "*HOLDER_KVX",
    "*HEAD_KVX", "*HOLDER_CLEARANCE", "*HEAD_CLEARANCE", "*CHECK_PLANE", "*CBND_NAME", "*TOOL_CONTOUR",
    "*CHECK_ZLIFT", "*RAPID_LOGIC", "*MAX_CLEAR_DIST", "*CLEAR_FEEDRATE", "*CLEAR_MOVEMENT",
    "*MAX_DIST_ANGLE", "*MAX_PLANE_ANGLE", "*HOLDER_3DF_TOL", "*HEAD_3DF_TOL", "*BOUND_STRATEGY",
    "*MILL_KVX", "*MILL_BND", "*MILL_3DF", "*CLIP_3DF", "*ORIG_O", "*ORIG_X", "*ORIG_Y", "*ORIG_Z",
};

double read_number(cfg_storage type, const void* p) {
    switch (type) {
    case cfg_storage::int16: {
        std::int16_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case cfg_storage::int32: {
        std::int32_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case cfg_storage::real: {
        double v = 0.0;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        return 0.0;
    }
}

void write_number(cfg_storage type, void* p, double value) {
    if (type == cfg_storage::int16) {
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(p, &v, sizeof v);
    } else if (type == cfg_storage::int32) {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(p, &v, sizeof v);
    } else if (type == cfg_storage::real) {
        std::memcpy(p, &value, sizeof value);
    }
}

bool is_number(cfg_storage t) {
    return t == cfg_storage::int16 || t == cfg_storage::int32 || t == cfg_storage::real;
}

// Copies the block's field of block_key into the Z-level field of zfin_key; a keyword missing
// from either table, or fields of different kinds, copy nothing.
void copy_keyword(const char* zfin_key, const char* block_key) {
    const int zi = zfin_keyword_find(zfin_key);
    const int bi = cfg_keyword_find(block_key);
    if (zi < 0 || bi < 0) return;
    const zfin_keyword& z = zfin_keyword_table[static_cast<std::size_t>(zi)];
    const cfg_keyword& b = cfg_keyword_table[static_cast<std::size_t>(bi)];
    if (z.storage == nullptr || b.storage == nullptr) return;
    if (z.type == cfg_storage::text && b.type == cfg_storage::text) {
        // Both records hold 257-byte texts; the copy is cut to the smaller field and ends in
        // a terminator all the same.
        const std::size_t n = z.size < b.size ? z.size : b.size;
        if (n == 0) return;
        char* to = static_cast<char*>(z.storage);
        std::memcpy(to, b.storage, n);
        to[n - 1] = '\0';
    } else if (z.type == cfg_storage::triple && b.type == cfg_storage::triple) {
        std::memcpy(z.storage, b.storage, sizeof(cfg_triple));
    } else if (is_number(z.type) && is_number(b.type)) {
        write_number(z.type, z.storage, read_number(b.type, b.storage));
    }
}

void set_text(cfg_text<zfin_text_size>& field, const char* text) {
    std::size_t n = std::strlen(text);
    if (n >= field.size()) n = field.size() - 1;
    std::memcpy(field.data(), text, n);
    field[n] = '\0';
}

}  // namespace

void zfin_settings_from_rest(const bicontact_curve* curve) {
    zfin_settings& z = *zfin_settings_get();
    const cfg_block_record& b = g_cfg_block;
    set_text(z.boundary, "tmp.bnd");
    z.xshaft_control = 1;
    for (const char* key : copied_keywords) copy_keyword(key, key);
    z.vertzustel = b.horizustel;
    z.lauf = b.vcut != 0 ? 2 : 1;
    if (z.lauf == 1) z.macro_return = 2;
    z.bearbeitricht = 3;
    z.bound_mode = 3;
    z.slope_mode = 0;
    z.spiral = 0;
    z.zustell_ok = 0;
    z.step_mode = 0;
    z.finish_pass = 2;
    z.macro_tmode = 1;
    z.seite = 1;
    if (curve != nullptr) {
        z.oberfl = curve->aux_a;
        z.tief = curve->aux_b;
    } else {
        z.oberfl = b.oberfl;
        z.tief = b.tief;
    }
    switch (b.macro_start) {
    case 1: z.macro_start = 5; break;
    case 2: z.macro_start = 3; break;
    case 3: z.macro_start = 4; break;
    case 8: z.macro_start = 8; break;
    default: break;
    }
    switch (b.macro_end) {
    case 1: z.macro_end = 5; break;
    case 2: z.macro_end = 3; break;
    case 3: z.macro_end = 4; break;
    default: break;
    }
}

}  // namespace tarnwick
