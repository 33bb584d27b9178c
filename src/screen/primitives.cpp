// Direct cell output: absolute coordinates, no cursor, no scrolling.

#include "screen/screen.h"

namespace screen {

namespace {
// Rows and columns count from 1: row 14, column 1 gives 13 * 80 + 0 = 1040. Column 81 of a row is
// column 1 of the next.
int Offset(int row, int column) {
  return (row - 1) * platform::kScreenColumns + (column - 1);
}
}  // namespace

// Text longer than its row goes on in the next one; DrawMainScreen fills 13 rows with a single
// string this way.
void PrintAt(platform::VideoMemory& video, int row, int column, std::string_view text,
             int attribute) {
  int index = Offset(row, column);
  const auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
  for (char c : text) {
    if (index < 0 || index >= platform::kScreenCells) break;  // clip at the screen's end
    video[index++] = platform::MakeCell(static_cast<std::uint8_t>(c), attr);
  }
}

// Stores the block row by row and sizes `buffer` itself, so it may come in empty.
void SaveScreenBlock(const platform::VideoMemory& video, int row, int column, int height, int width,
                     std::vector<platform::Cell>& buffer) {
  buffer.resize(static_cast<std::size_t>(height * width));
  std::size_t out = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) buffer[out++] = video.At(row + r, column + c);
  }
}

// Needs the height and width given to SaveScreenBlock: the buffer's size is not checked.
void RestoreScreenBlock(platform::VideoMemory& video, int row, int column, int height, int width,
                        const std::vector<platform::Cell>& buffer) {
  std::size_t in = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) video.At(row + r, column + c) = buffer[in++];
  }
}

}  // namespace screen
