// The KVX symbol table: variables in one list (newest last in the vector, so searches run
// from the back), one frame per open inner scope holding what to restore when it closes, and
// the two counters of the innermost scope. Coordinate texts of geometric objects beside it.
#include "models/kvx_symbols.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/syslib.h"

namespace tarnwick {

namespace {

// The level starts as that of the scope in which the variable was made. A new value set from an
// inner scope leaves it alone, and that difference tells kvx_symbol_set to record the old value.
struct variable {
    std::string name;
    std::string value;
    int level;
};

// The value a variable had just before one change; repeated changes in a scope add one entry each.
struct restore_entry {
    std::string name;
    std::string saved;
};

// There is one frame per open scope beyond the outermost, so the vector holds level - 1 of them;
// push, pop and clear must change both together.
struct frame {
    std::vector<restore_entry> restore;  // newest last
};

// An int32 takes at most 11 characters plus the terminator, so 16 bytes cannot cut the text.
std::string counter_text(std::int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    return text;
}

// Counters stop at the top of their range instead of wrapping.
std::int32_t counter_next(std::int32_t v) { return v == INT32_MAX ? v : v + 1; }

}  // namespace

struct kvx_symbols {
    // A name is here at most once: after the two counters of a new table, a variable is added only
    // when find has missed it.
    std::vector<variable> variables;
    int level = 1;
    std::vector<frame> frames;
    // Numbering advances only these integers; the text in the counter variables lags behind until
    // kvx_scope_push writes it.
    std::int32_t object_counter = 1;
    std::int32_t method_counter = 1;

    // Newest first; names are never empty.
    template <class Self>
    static auto* find_in(Self& self, std::string_view name) {
        // The result points into the vector, so it goes stale once a variable is added or erased.
        for (auto it = self.variables.rbegin(); it != self.variables.rend(); ++it) {
            if (it->name.front() == name.front() && it->name == name) return &*it;
        }
        // The cast gives null the same type as the other return, const or not, as the deduced
        // return type demands.
        return static_cast<decltype(&*self.variables.rbegin())>(nullptr);
    }
    variable* find(std::string_view name) { return find_in(*this, name); }
    const variable* find(std::string_view name) const { return find_in(*this, name); }
};

kvx_symbols* kvx_symbols_new() {
    try {
        auto table = std::make_unique<kvx_symbols>();
        table->variables.push_back({kvx_object_counter_name, "1", 1});
        table->variables.push_back({kvx_method_counter_name, "1", 1});
        return table.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void kvx_symbols_clear(kvx_symbols* table) {
    if (table == nullptr) return;
    table->variables.clear();
    table->frames.clear();
    table->level = 1;
    table->object_counter = 1;
    table->method_counter = 1;
}

void kvx_symbols_free(kvx_symbols* table) { std::unique_ptr<kvx_symbols> owned{table}; }

int kvx_symbol_set(kvx_symbols* table, const char* name, const char* value) {
    if (table == nullptr || name == nullptr || *name == '\0' || value == nullptr ||
        *value == '\0')
        return 0;
    const std::string_view key = name;
    // Runs before the variable is stored, so the counter takes the new value even when memory runs
    // out below.
    if (key == kvx_object_counter_name) table->object_counter = sys_atoi(value);
    if (key == kvx_method_counter_name) table->method_counter = sys_atoi(value);
    try {
        if (variable* v = table->find(key)) {
            // A variable of an outer scope changed inside an inner one is put back when the
            // inner scope closes.
            if (v->level < table->level && table->level > 1 && !table->frames.empty())
                table->frames.back().restore.push_back({v->name, v->value});
            // Must follow the recording: if that throws, the old value stays and no change goes
            // unrecorded.
            v->value = value;
            return 1;
        }
        // A new variable needs no restore entry, because it carries the current level and is
        // erased when that scope closes.
        table->variables.push_back({std::string(key), value, table->level});
    } catch (const std::bad_alloc&) {
        // The variable (or its restore entry) is skipped.
    }
    return 0;
}

char* kvx_symbol_get(const kvx_symbols* table, const char* name) {
    if (table == nullptr || name == nullptr || *name == '\0') return nullptr;
    const variable* v = table->find(name);
    return v != nullptr ? str_dup(v->value.c_str()) : nullptr;
}

int kvx_symbols_level(const kvx_symbols* table) { return table != nullptr ? table->level : 0; }

// The running counters are first written to their variables so that the new frame records current
// values. With objectCounter at 4 and its text still "1", the text becomes "4", the inner scope
// starts at "1", and kvx_scope_pop brings back "4" and counts on from there.
int kvx_scope_push(kvx_symbols* table) {
    if (table == nullptr) return 0;
    (void)kvx_symbol_set(table, kvx_object_counter_name, counter_text(table->object_counter).c_str());
    (void)kvx_symbol_set(table, kvx_method_counter_name, counter_text(table->method_counter).c_str());
    // The frame comes before the level, so a failure here leaves the two in step.
    try {
        table->frames.emplace_back();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Must precede the two calls below: only with the raised level do the counter variables count
    // as belonging to an outer scope and get recorded.
    ++table->level;
    // Setting them here records their outer values in the new frame.
    (void)kvx_symbol_set(table, kvx_object_counter_name, "1");
    (void)kvx_symbol_set(table, kvx_method_counter_name, "1");
    table->object_counter = 1;
    table->method_counter = 1;
    return 1;
}

int kvx_scope_pop(kvx_symbols* table) {
    if (table == nullptr || table->level <= 1 || table->frames.empty()) return 0;
    const int outer = --table->level;
    frame closed = std::move(table->frames.back());
    table->frames.pop_back();
    // Newest first, so the oldest entry is written last and wins. If a was 1 and the scope set it
    // to 2 and then 3, the entries hold 1 and 2; going back gives 2, then 1.
    for (auto it = closed.restore.rbegin(); it != closed.restore.rend(); ++it) {
        if (variable* v = table->find(it->name)) {
            v->value = std::move(it->saved);
            v->level = outer;
        } else {
            // Moving the entry's strings into a new variable needs no allocation but the
            // vector's; a failure leaves the variable out.
            try {
                table->variables.push_back({std::move(it->name), std::move(it->saved), outer});
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // Variables made in the closed scope carry level outer + 1 and go here.
    std::erase_if(table->variables, [outer](const variable& v) { return v.level > outer; });
    if (const variable* v = table->find(kvx_object_counter_name))
        table->object_counter = sys_atoi(v->value.c_str());
    if (const variable* v = table->find(kvx_method_counter_name))
        table->method_counter = sys_atoi(v->value.c_str());
    return 1;
}

namespace {

// The counter moves on even for an element with its own index, so it counts places: elements with
// no index, "7" and no index end up as 1, 7 and 3. A result of 0 therefore need not mean failure.
int number_elem(kvx_elem* elem, std::int32_t* counter) {
    int result = 0;
    if (elem->index == nullptr) {
        elem->index = str_dup(counter_text(*counter).c_str());
        result = elem->index != nullptr ? 1 : 0;
    }
    *counter = counter_next(*counter);
    return result;
}

}  // namespace

int kvx_object_number(kvx_symbols* table, kvx_elem* elem) {
    if (table == nullptr || elem == nullptr || elem->kind != 'o') return 0;
    return number_elem(elem, &table->object_counter);
}

int kvx_method_number(kvx_symbols* table, kvx_elem* elem) {
    if (table == nullptr || elem == nullptr || elem->kind != 'm') return 0;
    return number_elem(elem, &table->method_counter);
}

void kvx_coord_clear(kvx_coord_text* record, const char* x_default, const char* y_default,
                     const char* z_default) {
    if (record == nullptr) return;
    record->o.clear();
    const char* defaults[3] = {x_default, y_default, z_default};
    for (int axis = 0; axis < 3; ++axis) {
        for (std::string& part : record->part[axis]) {
            part.clear();
            if (defaults[axis] != nullptr && *defaults[axis] != '\0') {
                // When memory runs out this part stays empty and the loop goes on with the next.
                try {
                    part = defaults[axis];
                } catch (const std::bad_alloc&) {
                    part.clear();
                }
            }
        }
    }
}

int kvx_coord_parse(kvx_coord_text* record, const kvx_elem* elem) {
    if (record == nullptr || elem == nullptr) return 0;
    int found = 0;
    try {
        for (const kvx_arg* a = elem->args; a != nullptr; a = a->next) {
            if (a->name == nullptr || a->value == nullptr || std::strlen(a->name) != 1) continue;
            const char key = a->name[0];
            if (key == 'o') {
                record->o = a->value;
                continue;
            }
            if (key < 'x' || key > 'z') continue;
            const int axis = key - 'x';
            // The bit matches the kvx_coord_ constants, so x and z together give 1 + 4 = 5. It is
            // set even when the value is empty.
            found |= 1 << axis;
            std::string_view rest = a->value;
            // With "5//7" the start becomes 5, the end keeps its default and the centre becomes 7.
            // A plain "5" has no slash and sets the start alone.
            for (std::string& part : record->part[axis]) {
                const std::size_t slash = rest.find('/');
                const std::string_view text = rest.substr(0, slash);
                if (!text.empty()) part.assign(text);
                if (slash == std::string_view::npos) break;
                rest.remove_prefix(slash + 1);
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return found;
}

}  // namespace tarnwick
