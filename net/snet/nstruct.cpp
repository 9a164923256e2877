#include "net/snet/nstruct.h"

#include <algorithm>

#include "core/log.h"
#include "core/singleton.h"
#include "net/snet/nform.h"

namespace clib {
namespace snet {

bool nstruct::feild(unsigned key, sio_data_buf& value) {
    if (nparam_container::feild(key, value)) return true;
    switch (key) {
        case 2:
            name_ = value.get_string();
            return true;
        case 3:
            parent_name_ = value.get_string();
            return true;
        default:
            return false;
    }
}

bool nstruct::serial(sdata_map_writer* out) {
    return nparam_container::serial(out) && form::write(out, 2, sio_data(name_)) &&
           form::write(out, 3, sio_data(parent_name_));
}

bool nstruct::serial(sostream* out) {
    return nparam_container::serial(out) && out->write_string(name_) && out->write_string(parent_name_);
}

bool nstruct::unserial(sistream* in) {
    name_.clear();
    parent_name_.clear();
    return nparam_container::unserial(in) && in->read_string(name_) && in->read_string(parent_name_);
}

bool nstruct::init() {
    return init(nstruct_manager::get_instance());
}

bool nstruct::init(const nstruct_manager& registry) {
    if (parent_name_.empty()) return true;
    if (nstruct* p = registry.find(parent_name_)) change_partent(p);
    return true;
}

void nstruct::change_partent(nstruct* p) {
    for (const nstruct* q = p; q; q = q->parent_.get()) {
        if (q == this) {
            log::print_error("[snet] struct %s: parent %s would make a cycle", name_.c_str(),
                             p->name_.c_str());
            return;
        }
    }
    parent_ = p;
    if (p) {
        parent_name_ = p->name_;
    } else {
        parent_name_.clear();
    }
}

void nstruct::set_partent_name(const char* name) {
    change_partent(name ? nstruct_manager::get_instance().find(name) : nullptr);
}

nstruct_manager& nstruct_manager::get_instance() {
    return singleton<nstruct_manager>::get_instance();
}

bool nstruct_manager::add(nstruct* s) {
    if (!s || s->get_name().empty()) return false;
    structs_[s->get_name()] = s;
    return true;
}

nstruct* nstruct_manager::find(const char* name) const {
    return name ? find(clib::string(name)) : nullptr;
}

nstruct* nstruct_manager::find(const clib::string& name) const {
    auto it = structs_.find(name);
    return it == structs_.end() ? nullptr : it->second.get();
}

bool nstruct_manager::remove(const char* name) {
    return name && structs_.erase(clib::string(name)) > 0;
}

bool nstruct_manager::remove(nstruct* s) {
    return s && structs_.erase(s->get_name()) > 0;
}

bool nstruct_manager::init() {
    for (auto& entry : structs_) entry.second->init(*this);
    return true;
}

void nstruct_manager::clear() {
    // Moved out first, so that a struct released here never sees the registry half cleared.
    struct_map dropped;
    dropped.swap(structs_);
}

namespace {

// The structs of a registry that would result from a merge: those of the incoming one, then those of
// the present one that the incoming one does not replace.
struct merged_view {
    clib::vector<nstruct*> nodes;
    clib::map<clib::string, std::size_t> index;
    std::size_t incoming = 0;

    merged_view(const nstruct_manager& from, const nstruct_manager& present) {
        for (const auto& entry : from.structs()) put(entry.second.get());
        incoming = nodes.size();
        for (const auto& entry : present.structs()) {
            if (!index.count(entry.first)) put(entry.second.get());
        }
    }
    void put(nstruct* s) {
        index.emplace(s->get_name(), nodes.size());
        nodes.push_back(s);
    }
    bool lookup(const clib::string& name, std::size_t& out) const {
        auto it = index.find(name);
        if (it == index.end()) return false;
        out = it->second;
        return true;
    }
};

using edge_lists = clib::vector<clib::vector<std::size_t>>;

// Marks every node that lies on a cycle: a node with an edge to itself, or one of a strongly
// connected component of two or more nodes (Tarjan's algorithm, iterative, so that a long chain from
// a hostile file cannot exhaust the stack).
clib::vector<bool> on_cycle(const edge_lists& edges) {
    const std::size_t n = edges.size();
    constexpr std::size_t unvisited = ~std::size_t(0);
    clib::vector<std::size_t> order(n, unvisited);
    clib::vector<std::size_t> low(n, 0);
    clib::vector<bool> on_stack(n, false);
    clib::vector<bool> cyclic(n, false);
    clib::vector<std::size_t> stack;
    clib::vector<std::pair<std::size_t, std::size_t>> walk;  // node, next edge to follow
    std::size_t counter = 0;
    auto visit = [&](std::size_t v) {
        order[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        walk.emplace_back(v, 0);
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (order[root] != unvisited) continue;
        visit(root);
        while (!walk.empty()) {
            auto& [u, next] = walk.back();
            if (next < edges[u].size()) {
                std::size_t w = edges[u][next++];
                if (w == u) cyclic[u] = true;
                if (order[w] == unvisited) {
                    visit(w);
                } else if (on_stack[w]) {
                    low[u] = std::min(low[u], order[w]);
                }
                continue;
            }
            std::size_t done = u;
            walk.pop_back();
            if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
            if (low[done] != order[done]) continue;
            std::size_t first = stack.size();
            do {
                --first;
            } while (stack[first] != done);
            bool component = stack.size() - first > 1;
            for (std::size_t i = first; i < stack.size(); ++i) {
                on_stack[stack[i]] = false;
                if (component) cyclic[stack[i]] = true;
            }
            stack.resize(first);
        }
    }
    return cyclic;
}

// The incoming structs of the view that lie on a parent cycle or a containment cycle.
clib::vector<clib::string> cyclic_incoming(const merged_view& view) {
    edge_lists parents(view.nodes.size());
    edge_lists contains(view.nodes.size());
    for (std::size_t i = 0; i < view.nodes.size(); ++i) {
        std::size_t to = 0;
        const nstruct* s = view.nodes[i];
        if (!s->get_parent_name().empty() && view.lookup(s->get_parent_name(), to)) parents[i].push_back(to);
        for (const nparam& p : s->params()) {
            if (p.is_struct() && !p.is_list() && view.lookup(p.type_name, to)) contains[i].push_back(to);
        }
    }
    clib::vector<bool> by_parent = on_cycle(parents);
    clib::vector<bool> by_content = on_cycle(contains);
    clib::vector<clib::string> refused;
    for (std::size_t i = 0; i < view.incoming; ++i) {
        if (by_parent[i] || by_content[i]) refused.push_back(view.nodes[i]->get_name());
    }
    return refused;
}

}  // namespace

void nstruct_manager::merge(nstruct_manager& from) {
    // Refusing a struct can bring back the present struct of its name, which may close a cycle of its
    // own with the others: look again until nothing more is refused.
    for (;;) {
        clib::vector<clib::string> refused = cyclic_incoming(merged_view(from, *this));
        if (refused.empty()) break;
        for (const clib::string& name : refused) {
            log::print_error("[snet] struct %s refused: its parents or its fields lead back to itself",
                             name.c_str());
            from.remove(name.c_str());
        }
    }
    for (const auto& entry : from.structs()) add(entry.second.get());
    from.clear();
}

bool nstruct_manager::read(sistream* in, bool binary) {
    return form::read_part<nstruct>(in, binary, [this](nstruct* s) { add(s); });
}

bool nstruct_manager::save(sostream* out, bool binary) const {
    clib::vector<nstruct*> all;
    for (const auto& entry : structs_) all.push_back(entry.second.get());
    return form::save_part(out, binary, all);
}

}  // namespace snet
}  // namespace clib
