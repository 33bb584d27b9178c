/*
 * Stores items in separately allocated arrays of kPiece and finds item i by division: with 64 to a
 * piece, item 130 is slot 2 of piece 2. Copying and filling from a list of items go through
 * emplace_back, the one place that adds pieces and counts up. `size_` must stay in step with
 * `pieces_`: it may not exceed the slots allocated, and the slots below it hold the items.
 * Iterators keep a list and a position and use the same lookup.
 */
#pragma once
// A list that grows by pieces of kPiece items. Appending never moves what it
// holds, and growing takes one more piece, not twice the whole as a vector
// does (a log's run of a few hundred thousand messages). An empty list, made
// or moved from, holds no memory at all, where a deque takes some as soon as
// it is made: a reader of a log makes and moves one for every run.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace stats {

template <typename T, std::size_t kPiece = 64>
class PieceList {
  // Holds the list's address and a position, not an item's address, so appending leaves it valid,
  // and an old end() then refers to the first item added. Moving the list does not carry it along:
  // it still points at the list object moved from.
  template <bool kConst>
  class Iterator {
    using List = std::conditional_t<kConst, const PieceList, PieceList>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using pointer = std::conditional_t<kConst, const T*, T*>;

    Iterator() = default;
    Iterator(List* list, std::size_t at) : list_(list), at_(at) {}

    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --at_;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

   private:
    List* list_ = nullptr;
    std::size_t at_ = 0;
  };

 public:
  using value_type = T;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PieceList() = default;
  PieceList(std::initializer_list<T> items) { Append(items); }
  PieceList(const PieceList& other) { Append(other); }
  PieceList(PieceList&& other) noexcept
      : pieces_(std::move(other.pieces_)), size_(std::exchange(other.size_, 0)) {}
  PieceList& operator=(const PieceList& other) {
    if (this != &other) {
      clear();
      Append(other);
    }
    return *this;
  }
  PieceList& operator=(PieceList&& other) noexcept {
    pieces_ = std::move(other.pieces_);
    // A vector that was moved from by assignment is left in an unspecified state; clearing it
    // keeps `pieces_` in step with the size of 0 set next.
    other.pieces_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  PieceList& operator=(std::initializer_list<T> items) {
    clear();
    Append(items);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return pieces_[i / kPiece][i % kPiece]; }
  const T& operator[](std::size_t i) const { return pieces_[i / kPiece][i % kPiece]; }
  // Needs a list that is not empty: at size 0 the index wraps round to the largest std::size_t.
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    // With one full piece of 64, 64 == 1 * 64, so a second piece is added and the item goes to its
    // slot 0. make_unique builds all kPiece items at once, so T needs a default constructor, and
    // the new value is assigned over the one already there.
    if (size_ == pieces_.size() * kPiece) pieces_.push_back(std::make_unique<T[]>(kPiece));
    T& slot = (*this)[size_];
    slot = T{std::forward<Args>(args)...};
    // Counted only after the assignment, so one that throws leaves the size as it was.
    ++size_;
    return slot;
  }
  void push_back(const T& item) { emplace_back(item); }
  // Gives back every piece.
  void clear() {
    pieces_.clear();
    size_ = 0;
  }

 private:
  template <typename Items>
  void Append(const Items& items) {
    for (const T& item : items) push_back(item);
  }

  std::vector<std::unique_ptr<T[]>> pieces_;
  std::size_t size_ = 0;
};

}  // namespace stats
