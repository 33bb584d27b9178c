#pragma once
// The PC text screen: 80 x 25 cells, row after row, each cell a 16-bit word with
// the character code (code page 437) in the low byte and the attribute in the
// high byte, exactly as in the PC's video memory.

#include <array>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

using Cell = std::uint16_t;

constexpr Cell MakeCell(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<Cell>(character | (attribute << 8));
}
constexpr std::uint8_t CellChar(Cell cell) {
  return static_cast<std::uint8_t>(cell & 0xFF);
}
constexpr std::uint8_t CellAttr(Cell cell) {
  return static_cast<std::uint8_t>(cell >> 8);
}

class VideoMemory {
 public:
  VideoMemory() { cells_.fill(MakeCell(' ', 0x07)); }

  // Absolute, 1-based screen coordinates.
  Cell& At(int row, int column) { return cells_[Index(row, column)]; }
  Cell At(int row, int column) const { return cells_[Index(row, column)]; }

  // Cell number `index` (0 to 1999), row after row.
  Cell& operator[](int index) { return cells_[static_cast<std::size_t>(index)]; }
  Cell operator[](int index) const { return cells_[static_cast<std::size_t>(index)]; }

  const std::array<Cell, kScreenCells>& cells() const { return cells_; }

  // The 80 character bytes of row `row` (1 to 25), attributes left out.
  std::string RowText(int row) const {
    std::string text(kScreenColumns, ' ');
    for (int column = 1; column <= kScreenColumns; ++column) {
      text[static_cast<std::size_t>(column - 1)] = static_cast<char>(CellChar(At(row, column)));
    }
    return text;
  }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
  }
  std::array<Cell, kScreenCells> cells_{};
};

}  // namespace platform
