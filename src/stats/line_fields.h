#pragma once
// The "key=value" fields of a log line, in the order of their keys. One block
// of memory for a line's fields, not one a field: the report reads a start
// and a stats line of twenty to forty fields for every run of a log.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stats {

class LineFields {
 public:
  using value_type = std::pair<std::string, std::string>;
  using const_iterator = std::vector<value_type>::const_iterator;

  LineFields() = default;
  LineFields(std::initializer_list<value_type> fields) {
    for (const auto& [key, value] : fields) (*this)[key] = value;
  }

  // The value of `key`, made empty where there was none.
  std::string& operator[](std::string_view key) {
    if (fields_.empty()) fields_.reserve(kUsual);
    const auto at = LowerBound(key);
    if (at != fields_.end() && at->first == key) return at->second;
    return fields_.emplace(at, std::string(key), std::string())->second;
  }

  const_iterator find(std::string_view key) const {
    const auto at = std::lower_bound(fields_.begin(), fields_.end(), key, KeyLess);
    return at != fields_.end() && at->first == key ? at : fields_.end();
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  // Throws std::out_of_range for a key the line does not have.
  const std::string& at(std::string_view key) const {
    const auto it = find(key);
    if (it == end()) throw std::out_of_range("no field " + std::string(key));
    return it->second;
  }

  const_iterator begin() const { return fields_.begin(); }
  const_iterator end() const { return fields_.end(); }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  void clear() { fields_.clear(); }

  friend bool operator==(const LineFields&, const LineFields&) = default;

 private:
  // A start line has about twenty fields, a stats line forty.
  static constexpr std::size_t kUsual = 16;

  static bool KeyLess(const value_type& field, std::string_view key) { return field.first < key; }
  std::vector<value_type>::iterator LowerBound(std::string_view key) {
    return std::lower_bound(fields_.begin(), fields_.end(), key, KeyLess);
  }

  std::vector<value_type> fields_;
};

}  // namespace stats
