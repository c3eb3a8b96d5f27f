#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

namespace tidora {

// A list that also remembers whether it was ever set. The records write an
// unset list as JSON null and a set one as an array, even when it is empty.
template <class T>
class List {
public:
    List() = default;  // unset
    List(std::vector<T> items) : items_(std::move(items)), set_(true) {}
    List(std::initializer_list<T> items) : items_(items), set_(true) {}

    static List empty() { return List(std::vector<T>{}); }

    bool isSet() const { return set_; }
    void push_back(T item) {
        set_ = true;
        items_.push_back(std::move(item));
    }
    const std::vector<T>& items() const { return items_; }
    std::vector<T>& mutableItems() {
        set_ = true;
        return items_;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool isEmpty() const { return items_.empty(); }
    const T& operator[](std::size_t i) const { return items_[i]; }

    bool operator==(const List&) const = default;

private:
    std::vector<T> items_;
    bool set_ = false;
};

}  // namespace tidora
