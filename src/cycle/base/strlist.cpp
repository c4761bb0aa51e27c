// String lists over the module's allocation helpers, so that their nodes and texts are
// released with sys_free like every other block the module hands out.
#include "cycle/base/strlist.h"

#include "cycle/base/mem.h"

namespace tarnwick {

strlist* strlist_new(const char* text) {
    auto* node = static_cast<strlist*>(mem_alloc_zero(sizeof(strlist)));
    if (node == nullptr) return nullptr;
    if (text != nullptr) {
        node->text = str_dup(text);
        if (node->text == nullptr) {
            sys_free(node);
            return nullptr;
        }
    }
    return node;
}

int strlist_append(strlist* list, const char* text) {
    if (list == nullptr || text == nullptr) return -1;
    if (list->text == nullptr) {
        list->text = str_dup(text);
        return list->text != nullptr ? 1 : -1;
    }
    strlist* last = list;
    while (last->next != nullptr) last = last->next;
    strlist* node = strlist_new(text);
    if (node == nullptr) return -1;
    last->next = node;
    return 1;
}

void strlist_free(strlist* list) {
    // Every node goes, a node without text included, so that nothing is left behind.
    while (list != nullptr) {
        strlist* next = list->next;
        sys_free(list->text);
        sys_free(list);
        list = next;
    }
}

}  // namespace tarnwick
