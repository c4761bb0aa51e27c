// The parameter list: a singly linked list of owned name/value texts with an origin mark.
// New names go to the front; a name that exists is updated in place and keeps its position.
// A file load keeps a name index beside the list while it adds, so that a long file costs
// one hash lookup per entry instead of a walk over every name read before it.
#include "cycle/base/param_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/pcf_scan.h"

namespace tarnwick {
namespace {

// The first node of the list with the name, as a walk from the front finds it; null when
// there is none.
param_list* param_find(param_list* list, const char* name) {
    for (param_list* node = list; node != nullptr; node = node->next) {
        if (std::strcmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

bool pair_usable(const param_pair* pair) {
    return pair != nullptr && pair->name != nullptr && pair->name[0] != '\0' &&
           pair->value != nullptr && pair->value[0] != '\0';
}

// param_add_pair once the node of the pair's name is known (null: the name is new).
param_list* param_take_pair(param_list* list, param_list* existing, param_pair* pair,
                            std::uint16_t flag) {
    if (existing != nullptr) {
        sys_free(existing->value);
        existing->value = pair->value;
        pair->value = nullptr;
        existing->flag = flag;
        return list;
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

// Name -> first node of that name in a list: an open-addressing table of (hash, node) slots,
// probed linearly, at most half full. The names are the nodes' own texts, which stay put
// while the nodes live (an update replaces only the value). It answers what param_find
// would for as long as every node put in front of the list is recorded here too; when
// memory runs out it turns itself off and the caller walks the list again.
class param_name_index {
public:
    explicit param_name_index(param_list* list) noexcept {
        std::size_t count = 0;
        for (const param_list* node = list; node != nullptr; node = node->next) ++count;
        if (!grow(2 * count + min_slots)) return;
        usable_ = true;
        // Nearest the front first: a list that holds a name twice (built by other means
        // than these operations) maps it to the node that the walk finds.
        for (param_list* node = list; node != nullptr; node = node->next) {
            const std::size_t hash = name_hash(node->name);
            if (find(node->name, hash) == nullptr) added(node, hash);
            if (!usable_) return;
        }
    }

    [[nodiscard]] bool usable() const noexcept { return usable_; }
    [[nodiscard]] static std::size_t name_hash(const char* name) noexcept {
        return std::hash<std::string_view>{}(std::string_view(name));
    }

    // Only while usable.
    [[nodiscard]] param_list* find(const char* name, std::size_t hash) const noexcept {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& s = slots_[i];
            if (s.node == nullptr) return nullptr;
            if (s.hash == hash && std::strcmp(s.node->name, name) == 0) return s.node;
        }
    }

    // Records a node whose name is not in the table yet.
    void added(param_list* node, std::size_t hash) noexcept {
        if (2 * (used_ + 1) > slots_.size() && !grow(2 * slots_.size())) {
            usable_ = false;
            return;
        }
        place(slot{hash, node});
        ++used_;
    }

private:
    struct slot {
        std::size_t hash = 0;
        param_list* node = nullptr;  // null: free
    };
    static constexpr std::size_t min_slots = 64;

    void place(const slot& entry) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = entry.hash & mask;
        while (slots_[i].node != nullptr) i = (i + 1) & mask;
        slots_[i] = entry;
    }

    // Rebuilds the table with at least the wanted number of slots (a power of two).
    bool grow(std::size_t wanted) noexcept {
        std::size_t size = min_slots;
        while (size < wanted) {
            if (size > std::numeric_limits<std::size_t>::max() / 2) return false;
            size *= 2;
        }
        std::vector<slot> old;
        try {
            old.swap(slots_);
            slots_.resize(size);
        } catch (const std::bad_alloc&) {
            slots_.clear();
            return false;
        }
        for (const slot& s : old) {
            if (s.node != nullptr) place(s);
        }
        return true;
    }

    std::vector<slot> slots_;
    std::size_t used_ = 0;
    bool usable_ = false;
};

// param_add_pair with the index in place of the list walk.
param_list* param_add_pair_indexed(param_list* list, param_pair* pair, std::uint16_t flag,
                                   param_name_index& index) {
    if (!index.usable()) return param_add_pair(list, pair, flag);
    if (!pair_usable(pair)) return list;
    const std::size_t hash = param_name_index::name_hash(pair->name);
    param_list* existing = index.find(pair->name, hash);
    param_list* result = param_take_pair(list, existing, pair, flag);
    if (existing == nullptr && result != list) index.added(result, hash);
    return result;
}

}  // namespace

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

std::int32_t param_job_id(const param_list* list) {
    char* v = param_get(list, "ppJobID");
    if (v == nullptr) return 0;
    const long long n = std::strtoll(v, nullptr, 10);
    sys_free(v);
    return n > 0 && n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
}

param_list* param_add_pair(param_list* list, param_pair* pair, std::uint16_t flag) {
    if (!pair_usable(pair)) return list;
    return param_take_pair(list, param_find(list, pair->name), pair, flag);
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
    param_name_index index(list);
    param_pair pair;
    while (param_pair_read(file, &pair) == 1) list = param_add_pair_indexed(list, &pair, flag, index);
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
