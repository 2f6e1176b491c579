#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the receipt precision table, tests/receipt_precision_table.hpp.

    python3 tests/receipt_precision_table.py > tests/receipt_precision_table.hpp

Every amount is worked out here from the shop's rules alone, with IEEE single
values from `struct`: each product and sum in double, rounded to single where
the rules store it. A variant changes one step: that step in single
precision, or in another order. The search runs over every tally that the
shop's rules reach within the bounds of tallies(), with each discount answer,
and keeps two rows for each variant that prints another cent anywhere there,
preferring tallies a customer could buy that catch several variants.

Left out, since they print the same on every receipt: the taxes in single
precision (a product of two singles is exact in double) and the total fused
into one multiply-add, in double or in single, or taken as subtotal *
(1 + rate): 1 + rate has a 29-bit significand, so subtotal * rate + subtotal
has at most 53 bits and is exact in double.
"""
import struct
import sys
from functools import cache


SINGLE = struct.Struct("<f")


def f32(x):
    """x rounded to the nearest single-precision value, ties to even."""
    return SINGLE.unpack(SINGLE.pack(x))[0]


def bits32(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


CAMSHAFT_PRICE, RIM_PRICE, TIRE_PRICE = f32(120.45), f32(199.99), f32(100.99)
SALE_FACTOR, SENIOR_FACTOR, EMPLOYEE_FACTOR = 0.7, 0.2, 0.1
TAX_RATE = f32(0.05)
assert [bits32(p) for p in (CAMSHAFT_PRICE, RIM_PRICE, TIRE_PRICE, TAX_RATE)] == [
    0x42F0E666, 0x4347FD71, 0x42C9FAE1, 0x3D4CCCCD]
assert struct.pack(">ddd", SALE_FACTOR, SENIOR_FACTOR, EMPLOYEE_FACTOR).hex() == (
    "3fe6666666666666" "3fc999999999999a" "3fb999999999999a")

ANSWERS = [(0, 0), (1, 0), (0, 1)]  # no discount, senior, employee
LINE_VARIANTS = ["CamshaftProductInFloat", "SaleInFloat", "RimProductInFloat",
                 "TireProductInFloat", "SaleBeforeCount", "SaleOnTheCount"]
SUM_VARIANTS = ["SumInFloat", "CamshaftsAddedLast", "RimsAddedLast"]
TAIL_VARIANTS = {(0, 0): ["TotalInFloat"], (1, 0): ["SeniorInFloat", "TotalInFloat"],
                 (0, 1): ["EmployeeInFloat", "TotalInFloat"]}
VARIANTS = LINE_VARIANTS + SUM_VARIANTS + ["SeniorInFloat", "EmployeeInFloat", "TotalInFloat"]


@cache
def camshaft_total(c, v=None):
    """The camshaft line total (stored twice), with variant v."""
    if v == "SaleBeforeCount":  # the sale price first: count * (price * sale)
        return f32(c * f32(CAMSHAFT_PRICE * SALE_FACTOR))
    if v == "SaleOnTheCount":  # the sale on the count first: (count * sale) * price
        return f32(f32(c * SALE_FACTOR) * CAMSHAFT_PRICE)
    total = f32((f32(c) if v == "CamshaftProductInFloat" else c) * CAMSHAFT_PRICE)
    return f32(total * (f32(SALE_FACTOR) if v == "SaleInFloat" else SALE_FACTOR))


@cache
def rim_total(r, v=None):
    return f32((f32(r) if v == "RimProductInFloat" else r) * RIM_PRICE)


@cache
def tire_total(t, v=None):
    return f32((f32(t) if v == "TireProductInFloat" else t) * TIRE_PRICE)


def line_totals(tally, v=None):
    c, r, t = tally
    return camshaft_total(c, v), rim_total(r, v), tire_total(t, v)


def subtotal(lines, v=None):
    """The three line totals added and stored, with variant v."""
    cam, rim, tire = lines
    if v == "SumInFloat":
        return f32(f32(cam + rim) + tire)
    if v == "CamshaftsAddedLast":
        return f32(cam + (rim + tire))
    if v == "RimsAddedLast":
        return f32((cam + tire) + rim)
    return f32((cam + rim) + tire)


def tail(sub, answer, v=None):
    """Discount, taxes and total from the stored subtotal, with variant v."""
    senior, employee = answer
    if senior == 1:
        sub = f32(sub * (f32(SENIOR_FACTOR) if v == "SeniorInFloat" else SENIOR_FACTOR))
    elif employee == 1:
        sub = f32(sub * (f32(EMPLOYEE_FACTOR) if v == "EmployeeInFloat" else EMPLOYEE_FACTOR))
    taxes = f32(sub * TAX_RATE)
    if v == "TotalInFloat":
        total = f32(taxes + sub)
    else:
        total = f32(sub * TAX_RATE + sub)
    return sub, taxes, total


def printed(amounts):
    return tuple(f"{a:.2f}" for a in amounts)  # the exact value, ties to even


def receipt(tally, answer, v=None):
    lines = line_totals(tally, v)
    return printed(lines + tail(subtotal(lines, v), answer, v))


def tallies():
    """Every tally the shop's rules reach in the bounds: orders of at most 4
    reach every count, and tires are bought for all rims so far, so any tire
    count up to the rim count. Counts never wrap, so counts above 2^24 are
    reached too, where a count first loses digits in single precision."""
    for c in range(101):
        for r in range(201):
            for t in range(r + 1):
                yield c, r, t
    large = [0, 1, 2] + [2**24 + i for i in range(1, 33)]
    for c in large:
        for r in large:
            for t in large:
                if t <= r and max(c, r) > 200:
                    yield c, r, t


def search():
    """For each tally and answer, the variants that print another amount."""
    catches = {}
    for tally in tallies():
        lines = line_totals(tally)
        sub = subtotal(lines)
        others = [(v, line_totals(tally, v)) for v in LINE_VARIANTS]
        others = [(v, other, subtotal(other)) for v, other in others if other != lines]
        others += [(v, lines, subtotal(lines, v)) for v in SUM_VARIANTS]
        others = [(v, other, other_sub) for v, other, other_sub in others
                  if other != lines or other_sub != sub]
        for answer in ANSWERS:
            amounts = lines + tail(sub, answer)
            caught = [v for v in TAIL_VARIANTS[answer]
                      if lines + tail(sub, answer, v) != amounts
                      and printed(lines + tail(sub, answer, v)) != printed(amounts)]
            caught += [v for v, other, other_sub in others
                       if printed(other + tail(other_sub, answer)) != printed(amounts)]
            if caught:
                catches[tally, answer] = frozenset(caught)
    return catches


def choose(catches, counts, per_variant=2):
    """Greedy cover: each variant that the search caught at all is caught by
    per_variant rows. Tallies a customer could buy come first, then rows that
    catch more of the variants still wanted, then small tallies."""
    wanted = {v: per_variant if counts[v] else 0 for v in VARIANTS}
    rows = []
    while any(wanted.values()):
        best = min((key for key in catches if any(wanted[v] for v in catches[key])),
                   key=lambda key: (max(key[0]) > 200,
                                    -sum(1 for v in catches[key] if wanted[v]), sum(key[0]), key))
        rows.append(best)
        for v in catches.pop(best):
            wanted[v] = max(0, wanted[v] - 1)
    return sorted(rows, key=lambda key: (max(key[0]) > 200, sum(key[0]), key))


def main():
    catches = search()
    counts = {v: sum(1 for found in catches.values() if v in found) for v in VARIANTS}
    rows = choose(dict(catches), counts)
    searched = sum(1 for _ in tallies()) * len(ANSWERS)
    out = ["// SPDX-License-Identifier: MIT",
           "// Generated by tests/receipt_precision_table.py; do not edit. Regenerate with",
           "//   python3 tests/receipt_precision_table.py > tests/receipt_precision_table.hpp",
           "//",
           "// Receipts at which one step of the arithmetic done otherwise prints another",
           "// cent. Searched: every tally the shop's rules reach with at most 100",
           "// camshafts and 200 rims, and those whose counts are 0, 1, 2 or 2^24 + 1 to",
           "// 2^24 + 32, each with no discount, the senior and the employee discount.",
           f"// Of the {searched} receipts, each variant prints another amount on:"]
    out += [f"//   {v}: {counts[v]}" for v in VARIANTS]
    out += ["#pragma once", "", "#include <array>", "#include <cstdint>", "",
            '#include "shop/tally.hpp"', "", "namespace receipt_precision {", "",
            "// A tally, the two discount answers, and the receipt's amounts as printed:",
            "// camshafts, rims, tires, subtotal, taxes, total.",
            "struct Row {", "  shop::ShopTally tally;", "  std::int32_t senior;",
            "  std::int32_t employee;", "  std::array<const char *, 6> printed;", "};", "",
            "// One row a line, as generated.",
            "// clang-format off",
            f"inline constexpr std::array<Row, {len(rows)}> TABLE{{{{"]
    for tally, answer in rows:
        amounts = ", ".join(f'"{a}"' for a in receipt(tally, answer))
        out.append(f"    // {', '.join(v for v in VARIANTS if v in catches[tally, answer])}")
        out.append(f"    {{{{{tally[0]}, {tally[1]}, {tally[2]}}}, {answer[0]}, {answer[1]}, "
                   f"{{{amounts}}}}},")
    out += ["}};", "// clang-format on", "", "} // namespace receipt_precision", ""]
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
