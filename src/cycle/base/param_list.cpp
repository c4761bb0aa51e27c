// The parameter list: a singly linked list of owned name/value texts with an origin mark.
// New names go to the front; a name that exists is updated in place and keeps its position.
#include "cycle/base/param_list.h"

#include <cstring>

#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/pcf_scan.h"

namespace tarnwick {

param_list* param_set(param_list* list, const char* name, const char* value,
                      std::uint16_t flag) {
    if (name == nullptr || name[0] == '\0' || value == nullptr || value[0] == '\0') return list;
    for (param_list* node = list; node != nullptr; node = node->next) {
        if (std::strcmp(node->name, name) == 0) {
            char* copy = str_dup(value);
            if (copy == nullptr) return list;
            sys_free(node->value);
            node->value = copy;
            node->flag = flag;
            return list;
        }
    }
    param_list* node = param_node_new(name, value, flag);
    if (node == nullptr) return list;
    node->next = list;
    return node;
}

param_list* param_node_new(const char* name, const char* value, std::uint16_t flag) {
    auto* node = static_cast<param_list*>(mem_alloc_zero(sizeof(param_list)));
    if (node == nullptr) return nullptr;
    node->name = str_dup(name);
    node->value = str_dup(value);
    if (node->name == nullptr || node->value == nullptr) {
        sys_free(node->name);
        sys_free(node->value);
        sys_free(node);
        return nullptr;
    }
    node->flag = flag;
    return node;
}

char* param_get(const param_list* list, const char* name, std::uint16_t* flag) {
    if (name == nullptr) return nullptr;
    for (const param_list* node = list; node != nullptr; node = node->next) {
        if (std::strcmp(node->name, name) == 0) {
            if (flag != nullptr) *flag = node->flag;
            return str_dup(node->value);
        }
    }
    return nullptr;
}

param_list* param_add_pair(param_list* list, param_pair* pair, std::uint16_t flag) {
    if (pair == nullptr || pair->name == nullptr || pair->name[0] == '\0' ||
        pair->value == nullptr || pair->value[0] == '\0') {
        return list;
    }
    for (param_list* node = list; node != nullptr; node = node->next) {
        if (std::strcmp(node->name, pair->name) == 0) {
            sys_free(node->value);
            node->value = pair->value;
            pair->value = nullptr;
            node->flag = flag;
            return list;
        }
    }
    auto* node = static_cast<param_list*>(mem_alloc_zero(sizeof(param_list)));
    if (node == nullptr) return list;
    node->name = pair->name;
    node->value = pair->value;
    pair->name = nullptr;
    pair->value = nullptr;
    node->flag = flag;
    node->next = list;
    return node;
}

int param_pair_read(std::FILE* file, param_pair* pair) {
    if (file == nullptr || pair == nullptr) return 0;
    sys_free(pair->name);
    sys_free(pair->value);
    pair->name = nullptr;
    pair->value = nullptr;
    return pcf_pair_scan(file, pair);
}

param_list* param_file_load(param_list* list, const char* path, std::uint16_t flag) {
    std::FILE* file = file_open_read(path);
    if (file == nullptr) return list;
    param_pair pair;
    while (param_pair_read(file, &pair) == 1) list = param_add_pair(list, &pair, flag);
    sys_free(pair.name);
    sys_free(pair.value);
    file_close_read(file);
    return list;
}

void param_list_free(param_list* list) {
    while (list != nullptr) {
        param_list* next = list->next;
        sys_free(list->name);
        sys_free(list->value);
        sys_free(list);
        list = next;
    }
}

}  // namespace tarnwick
