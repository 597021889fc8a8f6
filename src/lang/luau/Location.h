/*
 * Value types for a point and a range in the source, used by tokens, tree nodes and messages.
 * Positions order by line first and column second, and the range tests are built on that order. A
 * Location is half open: end is the position just after the last character.
 */
#pragma once

// Source positions of the Lua front end: lines count from 0 and advance only at a line feed,
// columns are byte offsets within the line.

namespace Luau {

struct Position {
    unsigned int line = 0;
    unsigned int column = 0;

    Position() = default;
    Position(unsigned int lineArg, unsigned int columnArg) : line(lineArg), column(columnArg) {}

    bool operator==(const Position& rhs) const { return line == rhs.line && column == rhs.column; }
    bool operator!=(const Position& rhs) const { return !(*this == rhs); }
    bool operator<(const Position& rhs) const { return line < rhs.line || (line == rhs.line && column < rhs.column); }
    bool operator>(const Position& rhs) const { return rhs < *this; }
    bool operator<=(const Position& rhs) const { return !(rhs < *this); }
    bool operator>=(const Position& rhs) const { return !(*this < rhs); }
};

struct Location {
    Position begin;
    Position end;

    Location() = default;
    Location(const Position& beginArg, const Position& endArg) : begin(beginArg), end(endArg) {}
    // For text on a single line: begin 3:5 with length 4 ends at 3:9.
    Location(const Position& beginArg, unsigned int length)
        : begin(beginArg), end(beginArg.line, beginArg.column + length) {}
    Location(const Location& first, const Location& last) : begin(first.begin), end(last.end) {}

    bool operator==(const Location& rhs) const { return begin == rhs.begin && end == rhs.end; }
    bool operator!=(const Location& rhs) const { return !(*this == rhs); }

    // A range encloses itself, since equal ends are accepted.
    bool encloses(const Location& l) const { return begin <= l.begin && end >= l.end; }
    // Ranges that merely touch, such as 0:0-0:4 and 0:4-0:8, do not overlap.
    bool overlaps(const Location& l) const { return begin < l.end && l.begin < end; }
    bool contains(const Position& p) const { return begin <= p && p < end; }
    // Also accepts the position right after the last character.
    bool containsClosed(const Position& p) const { return begin <= p && p <= end; }
};

}  // namespace Luau
