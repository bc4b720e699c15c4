// Small helpers that write the byte forms of the output: decimal counts and the cursor
// sequences, and their lengths (so candidates can be compared before any is built).
#pragma once

#include <string>

namespace kestralo::forms {

inline constexpr char kEsc = 27;

// Number of decimal digits of a non-negative number.
constexpr int decimalLength(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

inline void appendDecimal(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out.push_back(digits[--length]);
}

inline void appendCsi(std::string& out) {
  out.push_back(kEsc);
  out.push_back('[');
}

// "ESC[" final for a count of 1, else "ESC[" n final.
inline void appendCounted(std::string& out, int n, char final) {
  appendCsi(out);
  if (n != 1) appendDecimal(out, n);
  out.push_back(final);
}

constexpr int countedLength(int n) {
  return n == 1 ? 3 : 3 + decimalLength(n);
}

// "ESC[" row "H" for column 1, else "ESC[" row ";" col "H".
inline void appendAbsolute(std::string& out, int row, int col) {
  appendCsi(out);
  appendDecimal(out, row);
  if (col != 1) {
    out.push_back(';');
    appendDecimal(out, col);
  }
  out.push_back('H');
}

constexpr int absoluteLength(int row, int col) {
  return col == 1 ? 3 + decimalLength(row) : 4 + decimalLength(row) + decimalLength(col);
}

// The move right from column 1 to column `col`: nothing for column 1.
inline void appendRightFromFirst(std::string& out, int col) {
  if (col > 1) appendCounted(out, col - 1, 'C');
}

constexpr int rightFromFirstLength(int col) {
  return col > 1 ? countedLength(col - 1) : 0;
}

}  // namespace kestralo::forms
