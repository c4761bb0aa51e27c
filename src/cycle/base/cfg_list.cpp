// Keyword files as keyword lists: the entry reader (key up to the first blank, value to the
// line end, '#' comments) and the list that keeps the entries in file order. A file load
// keeps hold of the list's last node, so appending an entry does not walk the list.
#include <array>
#include <cstdio>
#include <cstring>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle_state.h"

namespace tarnwick {
namespace {

constexpr int cfg_ctrl_z = 26;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_line_end(int c) { return c == '\r' || c == '\n'; }

cfg_list* list_last(cfg_list* list) {
    if (list == nullptr) return nullptr;
    while (list->next != nullptr) list = list->next;
    return list;
}

// cfg_list_add with the list's last node known (*last; null for an empty list), which it
// moves on to the new node.
cfg_list* cfg_list_append(cfg_list* list, cfg_list** last, const char* key, const char* value,
                          std::uint16_t flag) {
    if (key == nullptr || key[0] == '\0') return list;
    cfg_list* node = param_node_new(key, value != nullptr ? value : "", flag);
    if (node == nullptr) return list;
    if (*last == nullptr) {
        *last = node;
        return node;
    }
    (*last)->next = node;
    *last = node;
    return list;
}

}  // namespace

int cfg_line_read(std::FILE* file, const char** key, const char** value) {
    g_cycle_state.cfg_line_key[0] = '\0';
    g_cycle_state.cfg_line_value[0] = '\0';
    if (key != nullptr) *key = g_cycle_state.cfg_line_key.data();
    if (value != nullptr) *value = g_cycle_state.cfg_line_value.data();
    if (file == nullptr) return 0;
    std::size_t key_length = 0;
    std::size_t value_length = 0;
    bool in_key = false;
    bool in_comment = false;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF || c == cfg_ctrl_z) {
            // Ctrl-Z ends the file: put it back so that the next call stops at it too.
            if (c == cfg_ctrl_z) (void)std::ungetc(c, file);
            if (key_length == 0) return 0;
            break;
        }
        if (in_comment) {
            if (!is_line_end(c)) continue;
            in_comment = false;
        }
        if (c == '#') {
            in_comment = true;
            continue;
        }
        if (is_line_end(c)) {
            if (key_length > 0) break;
            continue;
        }
        if (key_length == 0) {
            if (is_blank(c)) continue;
            in_key = true;
        }
        if (in_key) {
            // A key longer than its buffer is cut; the rest of it is dropped.
            if (is_blank(c)) {
                in_key = false;
            } else if (key_length < cfg_key_max) {
                g_cycle_state.cfg_line_key[key_length++] = static_cast<char>(c);
            }
            continue;
        }
        if (is_blank(c) && value_length == 0) continue;
        // Likewise a value longer than its buffer.
        if (value_length < cfg_value_max) {
            g_cycle_state.cfg_line_value[value_length++] = is_blank(c) ? ' ' : static_cast<char>(c);
        }
    }
    while (value_length > 0 && g_cycle_state.cfg_line_value[value_length - 1] == ' ')
        --value_length;
    g_cycle_state.cfg_line_key[key_length] = '\0';
    g_cycle_state.cfg_line_value[value_length] = '\0';
    return 1;
}

cfg_list* cfg_list_add(cfg_list* list, const char* key, const char* value, std::uint16_t flag) {
    cfg_list* last = list_last(list);
    return cfg_list_append(list, &last, key, value, flag);
}

cfg_list* cfg_file_load(cfg_list* list, const char* path, std::uint16_t flag) {
    if (path == nullptr) return list;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return list;
    // The last node is found once and then followed as the file's entries are appended.
    cfg_list* last = list_last(list);
    const char* key = nullptr;
    const char* value = nullptr;
    while (cfg_line_read(file, &key, &value) == 1) {
        list = cfg_list_append(list, &last, key, value, flag);
    }
    (void)std::fclose(file);
    return list;
}

}  // namespace tarnwick
