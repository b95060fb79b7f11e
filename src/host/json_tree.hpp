// A parsed JSON document that frees itself without taking storage.
#pragma once

#include <nlohmann/json.hpp>

namespace zelt::host {

// Empties a JSON value from its leaves up. The JSON library frees a tree
// through a list it allocates first, inside a destructor: when storage runs
// out just then, the process ends. A tree emptied bottom-up holds only
// empty containers when it is freed, and nothing is allocated.
inline void dismantle(nlohmann::json& j) noexcept {
    if (j.is_array()) {
        for (nlohmann::json& item : j) dismantle(item);
        j.get_ref<nlohmann::json::array_t&>().clear();
    } else if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) dismantle(it.value());
        j.get_ref<nlohmann::json::object_t&>().clear();
    }
}

// Holds a parsed document and dismantles it when it goes.
struct json_tree {
    nlohmann::json value;
    json_tree() = default;
    json_tree(const json_tree&) = delete;
    json_tree& operator=(const json_tree&) = delete;
    ~json_tree() { dismantle(value); }
};

}  // namespace zelt::host
