#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the receipt precision table, tests/receipt_precision_table.hpp.

    python3 tests/receipt_precision_table.py > tests/receipt_precision_table.hpp

    python3 tests/receipt_precision_table.py --check tests/receipt_precision_table.hpp

    python3 tests/receipt_precision_table.py --range build/tests/torqway-receipt-amounts

--range is the proof of the shop's arithmetic, the test
receipt-arithmetic-range: it hands every receipt of a range generated here
(range_tallies(): every tally with each count up to TOGETHER, and each count
alone up to ALONE, with each pair of answers) to the shop's own
computeReceipt, through the filter tests/receipt_amounts.cpp, and compares
every amount it stores with the model's to the bit, naming the first
receipts that print another amount, then those that store other bits alone.
Every amount is worked out here from the shop's rules alone, with IEEE single
values from `struct`: each product and sum in double, rounded to single where
the rules store it. The prices and factors are read from the shop's headers
(shop/catalogue.hpp, shop/receipt_arithmetic.hpp), whose static_asserts pin
their bits, so a price is written in the catalogue alone. A variant changes one step: that step in single
precision, in another order, or not stored. The search runs over every tally that the
shop's rules reach within the bounds of tallies_by_row(), with each discount
answer, and keeps two rows for each variant that prints another cent anywhere
there, preferring tallies a customer could buy that catch several variants.
It works a row of tire counts at a time (row_catches()), and before writing
the table it checks, one receipt at a time, that each row catches the
variants the search says and each variant is caught by two rows (check()).
--check does the same for a table already written, without the search: the
build's test suite runs it, so that a row changed or dropped by hand cannot
take away the table's power to tell a variant apart unnoticed. --check also
reads the worked receipts (tests/receipt_arithmetic_test.cpp, rows of the
same type) and the transcripts' README: each worked receipt's amounts must be
the rules' receipt, and each worked receipt or transcript named for an effect
of the arithmetic ("shows: a rounding tie", EFFECTS below) must still show it,
or the check fails naming the case and why, as in "receipt-33-camshafts no
longer shows a rounding tie: ...".

Left out, since they print the same on every receipt: the taxes in single
precision (a product of two singles is exact in double) and the total fused
into one multiply-add, in double or in single, or taken as subtotal *
(1 + rate): 1 + rate has a 29-bit significand, so subtotal * rate + subtotal
has at most 53 bits and is exact in double. The line totals added in
another order are searched but never caught: while every count is below 2^24
the line totals are multiples of 2^-17 below 2^34, so each double sum is exact
whatever the order, and no larger tally searched shows the order either.
"""
import heapq
import math
import random
import re
import struct
import subprocess
import sys
from array import array
from collections import Counter
from decimal import Decimal
from fractions import Fraction
from functools import cache
from pathlib import Path


SINGLE = struct.Struct("<f")
ROOT = Path(__file__).resolve().parent.parent


def f32(x):
    """x rounded to the nearest single-precision value, ties to even."""
    return SINGLE.unpack(SINGLE.pack(x))[0]


def f32_exact(q):
    """The positive rational q rounded once to the nearest single-precision
    value, ties to even, as the compiler reads a literal such as 12.34F, not
    by way of a double, which could round twice."""
    near = f32(float(q))
    if Fraction(near) == q:
        return near
    bits = struct.unpack("<I", SINGLE.pack(near))[0]
    other = SINGLE.unpack(struct.pack("<I", bits + (1 if q > Fraction(near) else -1)))[0]
    gap_near, gap_other = abs(Fraction(near) - q), abs(Fraction(other) - q)
    if gap_near != gap_other:
        return near if gap_near < gap_other else other
    return near if bits % 2 == 0 else other


def constant(header, name):
    """The decimal text and the value of the constant `name` as the shop's
    header defines it: a Money (float) literal or a double literal."""
    text = (ROOT / header).read_text(encoding="utf-8")
    m = re.search(r"inline constexpr (Money|double) " + name + r" = ([0-9]+\.[0-9]+)(F?);", text)
    assert m, f"{header} defines no {name} as a Money or double literal"
    single = m[1] == "Money"
    assert single == (m[3] == "F"), f"{header}: {name} is a {m[1]}, its literal is not"
    decimal = Fraction(m[2])
    return m[2], (f32_exact(decimal) if single else float(decimal))


# The shop's own constants, read from its headers, so that a price changes in
# the catalogue alone; their single-precision bits are the catalogue's
# static_asserts.
(CAMSHAFT_TEXT, CAMSHAFT_PRICE), (RIM_TEXT, RIM_PRICE), (TIRE_TEXT, TIRE_PRICE) = (
    constant("shop/catalogue.hpp", name) for name in ("CAMSHAFT_PRICE", "RIM_PRICE", "TIRE_PRICE"))
SALE_TEXT, SALE_FACTOR = constant("shop/catalogue.hpp", "SALE_FACTOR")
SENIOR_FACTOR = constant("shop/receipt_arithmetic.hpp", "SENIOR_FACTOR")[1]
EMPLOYEE_FACTOR = constant("shop/receipt_arithmetic.hpp", "EMPLOYEE_FACTOR")[1]
TAX_RATE = constant("shop/receipt_arithmetic.hpp", "TAX_RATE")[1]

ANSWERS = [(0, 0), (1, 0), (0, 1)]  # no discount, senior, employee
LINE_VARIANTS = ["CamshaftProductInFloat", "SaleInFloat", "RimProductInFloat",
                 "TireProductInFloat", "SaleBeforeCount", "SaleOnTheCount", "SaleUnstored"]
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
    if v == "SaleUnstored":  # the product not stored before the sale: one rounding
        return f32(c * CAMSHAFT_PRICE * SALE_FACTOR)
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


def tallies_by_row():
    """Every tally the shop's rules reach in the bounds, a row of tire counts
    for each camshaft and rim count: orders of at most 4 reach every count,
    and tires are bought for all rims so far, so any tire count up to the rim
    count. Counts never wrap, so counts above 2^24 are reached too, where a
    count first loses digits in single precision."""
    for c in range(101):
        for r in range(201):
            yield c, r, range(r + 1)
    large = [0, 1, 2] + [2**24 + i for i in range(1, 33)]
    for c in large:
        for r in large:
            if max(c, r) > 200:
                yield c, r, tuple(t for t in large if t <= r)


def f32s(values):
    """Each value rounded to single precision, as f32 does, in one call."""
    return array("f", values)


def cents(amount):
    """The amount in whole cents as printed: a single value times 100 is
    exact in double (at most 24 + 5 significant bits), and round() ties to
    even, as printing the exact value does."""
    return round(amount * 100)


def row_subtotals(cam, rim, tires, v=None):
    """subtotal() of the lines (cam, rim, tire) for each tire line total."""
    if v == "SumInFloat":
        single = f32(cam + rim)
        return f32s([single + tire for tire in tires])
    if v == "CamshaftsAddedLast":
        return f32s([cam + (rim + tire) for tire in tires])
    if v == "RimsAddedLast":
        return f32s([(cam + tire) + rim for tire in tires])
    both = cam + rim
    return f32s([both + tire for tire in tires])


@cache
def row_tire_totals(ts, v=None):
    return [tire_total(t, v) for t in ts]


def row_tails(subs, answer, v=None):
    """tail() of each stored subtotal: (subtotal, taxes, total) tuples."""
    senior, employee = answer
    if senior == 1:
        factor = f32(SENIOR_FACTOR) if v == "SeniorInFloat" else SENIOR_FACTOR
        subs = f32s([sub * factor for sub in subs])
    elif employee == 1:
        factor = f32(EMPLOYEE_FACTOR) if v == "EmployeeInFloat" else EMPLOYEE_FACTOR
        subs = f32s([sub * factor for sub in subs])
    taxes = f32s([sub * TAX_RATE for sub in subs])
    if v == "TotalInFloat":
        totals = f32s([tax + sub for tax, sub in zip(taxes, subs)])
    else:
        totals = f32s([sub * TAX_RATE + sub for sub in subs])
    return list(zip(subs, taxes, totals))


def printed_apart(amounts, others):
    """Whether the two tuples of amounts print differently."""
    # cents(), inline for speed
    return amounts != others and (round(amounts[0] * 100) != round(others[0] * 100)
                                  or round(amounts[1] * 100) != round(others[1] * 100)
                                  or round(amounts[2] * 100) != round(others[2] * 100))


BIT = {v: 1 << i for i, v in enumerate(VARIANTS)}


def row_catches(c, r, ts):
    """For each answer, a bit mask of the VARIANTS that print another amount
    at each tally (c, r, t), t in ts: what comparing receipt(tally, answer, v)
    with receipt(tally, answer) finds, worked out for a row at a time. A
    variant that prints another line total is caught at once; one that
    changes no line total and no subtotal, never; only where the stored
    subtotal moves without a printed line moving is its tail worked out."""
    n = len(ts)
    cam, rim = camshaft_total(c), rim_total(r)
    tires = row_tire_totals(ts)
    subs = row_subtotals(cam, rim, tires)
    expected = {answer: row_tails(subs, answer) for answer in ANSWERS}
    masks = {answer: [0] * n for answer in ANSWERS}

    def catch(bit, where, answers=ANSWERS):
        for answer in answers:
            row = masks[answer]
            for i in where:
                row[i] |= bit

    for v in LINE_VARIANTS + SUM_VARIANTS:
        other_cam, other_rim = camshaft_total(c, v), rim_total(r, v)
        other_tires = row_tire_totals(ts, v)
        if cents(other_cam) != cents(cam) or cents(other_rim) != cents(rim):
            catch(BIT[v], range(n))
            continue
        if other_tires != tires:
            catch(BIT[v], [i for i in range(n) if cents(other_tires[i]) != cents(tires[i])])
        other_subs = row_subtotals(other_cam, other_rim, other_tires, v)
        moved = [i for i in range(n) if other_subs[i] != subs[i]]
        if moved:
            for answer in ANSWERS:
                tails = row_tails([other_subs[i] for i in moved], answer)
                catch(BIT[v], [i for i, amounts in zip(moved, tails)
                               if printed_apart(amounts, expected[answer][i])], [answer])
    for answer in ANSWERS:
        for v in TAIL_VARIANTS[answer]:
            tails = row_tails(subs, answer, v)
            catch(BIT[v], [i for i in range(n) if printed_apart(tails[i], expected[answer][i])],
                  [answer])
    return masks


def row_order(key):
    """The order in which rows are preferred, all else equal: tallies a
    customer could buy, then small tallies."""
    tally, _ = key
    return (max(tally) > 200, sum(tally), key)


# The most rows that choose() can take: two for each variant.
MOST_ROWS = 2 * len(VARIANTS)


def search():
    """How many receipts each set of caught variants (a bit mask) has, and,
    for each set, the MOST_ROWS receipts that come first in row_order()."""
    receipts = Counter()
    first = {}  # mask -> heap of the negated row_order() of its first receipts
    for c, r, ts in tallies_by_row():
        for answer, masks in row_catches(c, r, ts).items():
            receipts.update(masks)
            for t, mask in zip(ts, masks):
                if not mask:
                    continue
                tally = (c, r, t)
                order = (-(max(tally) > 200), -sum(tally), -c, -r, -t, -answer[0], -answer[1])
                heap = first.setdefault(mask, [])
                if len(heap) < MOST_ROWS:
                    heapq.heappush(heap, order)
                elif order > heap[0]:
                    heapq.heapreplace(heap, order)
    candidates = {}
    for mask, heap in first.items():
        for order in heap:
            tally, answer = (-order[2], -order[3], -order[4]), (-order[5], -order[6])
            candidates[tally, answer] = frozenset(v for v in VARIANTS if mask & BIT[v])
    counts = {v: sum(n for mask, n in receipts.items() if mask & BIT[v]) for v in VARIANTS}
    return candidates, counts


def choose(catches, counts, per_variant=2):
    """Greedy cover: each variant that the search caught at all is caught by
    per_variant rows. Tallies a customer could buy come first, then rows that
    catch more of the variants still wanted, then small tallies. Within the
    receipts that catch the same variants, the greedy choice goes in
    row_order(), so the first MOST_ROWS of each set are all it can need."""
    wanted = {v: per_variant if counts[v] else 0 for v in VARIANTS}
    rows = []
    while any(wanted.values()):
        best = min((key for key in catches if any(wanted[v] for v in catches[key])),
                   key=lambda key: (max(key[0]) > 200,
                                    -sum(1 for v in catches[key] if wanted[v]), sum(key[0]), key))
        rows.append(best)
        for v in catches.pop(best):
            wanted[v] = max(0, wanted[v] - 1)
    return sorted(rows, key=row_order)


def caught_by(tally, answer):
    """The variants whose receipt, worked out step by step, prints another
    amount than the rules' receipt."""
    expected = receipt(tally, answer)
    return frozenset(v for v in VARIANTS if receipt(tally, answer, v) != expected)


def check(rows, catches, counts):
    """Each row catches, worked out one receipt at a time, what the search
    said; each variant that the search caught anywhere is caught by at least
    two rows; and a sample of receipts agrees with the search too."""
    for key in rows:
        assert caught_by(*key) == catches[key], (key, caught_by(*key), catches[key])
    for v in VARIANTS:
        caught = sum(1 for key in rows if v in catches[key])
        assert caught >= (2 if counts[v] else 0), (v, caught)
    sample = random.Random(20261222)
    for _ in range(300):
        c, r = sample.randrange(101), sample.randrange(201)
        ts = tuple(sorted(sample.sample(range(r + 1), min(r + 1, 3))))
        for answer, masks in row_catches(c, r, ts).items():
            for t, mask in zip(ts, masks):
                found = frozenset(v for v in VARIANTS if mask & BIT[v])
                assert found == caught_by((c, r, t), answer), ((c, r, t), answer)


ROW = re.compile(r"^    // (?P<caught>.*)\n"
                 r"    \{\{(?P<c>\d+), (?P<r>\d+), (?P<t>\d+)\}, (?P<senior>\d+), (?P<employee>\d+), "
                 r"\{(?P<printed>[^}]*)\}\},$", re.MULTILINE)
COUNT = re.compile(r"^//   (?P<variant>\w+): (?P<count>\d+)$", re.MULTILINE)


def written_rows(text):
    """The rows of a receipt table as written (tests/receipt_row.hpp), each
    with the comment line above it: ((tally, answer), amounts, comment)."""
    for m in ROW.finditer(text):
        key = ((int(m["c"]), int(m["r"]), int(m["t"])), (int(m["senior"]), int(m["employee"])))
        yield key, tuple(a.strip('"') for a in m["printed"].split(", ")), m["caught"]


def check_written(path):
    """check() on the rows of a table already written: each row's amounts are
    the rules' receipt, its comment names the variants that print another
    amount on it, and each variant that the search caught is caught by two."""
    with open(path, encoding="utf-8") as table:
        text = table.read()
    counts = {m["variant"]: int(m["count"]) for m in COUNT.finditer(text)}
    assert sorted(counts) == sorted(VARIANTS), f"the variants in the header: {sorted(counts)}"
    catches, rows = {}, []
    for key, written, comment in written_rows(text):
        assert written == receipt(*key), (
            f"{path}: {key}: written {written}, the rules give {receipt(*key)}: write the table "
            f"again (python3 tests/receipt_precision_table.py > tests/receipt_precision_table.hpp)")
        catches[key] = frozenset(comment.split(", ")) - {""}
        rows.append(key)
    assert rows, f"no rows found in {path}"
    for key in rows:
        assert caught_by(*key) == catches[key], (
            f"{key}: the comment says {sorted(catches[key])}, the receipt shows "
            f"{sorted(caught_by(*key))}")
    for v in VARIANTS:
        caught = sum(1 for key in rows if v in catches[key])
        assert caught >= (2 if counts[v] else 0), f"{v} is caught by {caught} rows, not 2"
        print(f"{v}: prints another amount on {caught} of the {len(rows)} rows")


# The effects of the arithmetic that a worked receipt or a transcript can be
# named for ("shows: EFFECT, EFFECT"), each a test of the receipt, tally and
# answers: None where the receipt shows it, else why not.

def f32_neighbours(d):
    """The two single-precision values next to the double d, below and above."""
    near = f32(d)
    bits = struct.unpack("<I", SINGLE.pack(near))[0]
    if Fraction(near) == Fraction(d):
        return near, near
    other = SINGLE.unpack(struct.pack("<I", bits + (1 if Fraction(d) > Fraction(near) else -1)))[0]
    return min(near, other), max(near, other)


def rounding_tie(tally, answer):
    """The camshafts' stored product times the sale, in double, lies exactly
    halfway between two single-precision values, so storing it goes to the
    even one; rounding the exact product straight to single precision would
    print another cent."""
    product = f32(tally[0] * CAMSHAFT_PRICE)
    twice = product * SALE_FACTOR
    low, high = f32_neighbours(twice)
    if low == high or 2 * Fraction(twice) != Fraction(low) + Fraction(high):
        return (f"{tally[0]} x {CAMSHAFT_TEXT}, stored, times {SALE_TEXT} is {Decimal(twice)}, "
                "not halfway between two single-precision values")
    once = f32_exact(Fraction(product) * Fraction(SALE_FACTOR))
    if cents(once) == cents(f32(twice)):
        return (f"the tie rounds to {f32(twice):.2f}, and so does the exact product rounded once "
                "to single precision")
    return None


def one_rounding_of_the_sum(tally, answer):
    """Storing the sum of the first two line totals as well prints another
    subtotal."""
    if receipt(tally, answer, "SumInFloat")[3] == receipt(tally, answer)[3]:
        return "storing after the first addition as well prints the same subtotal"
    return None


def one_rounding_of_the_total(tally, answer):
    """Storing the taxes before they are added prints another total."""
    if receipt(tally, answer, "TotalInFloat")[5] == receipt(tally, answer)[5]:
        return "storing the taxes before adding them prints the same total"
    return None


def single_precision_product(tally, answer):
    """The camshaft line total prints another cent than the decimal product
    count x price x sale, rounded half up as a customer reckons it."""
    decimal = tally[0] * Fraction(CAMSHAFT_TEXT) * Fraction(SALE_TEXT)
    by_hand = math.floor(decimal * 100 + Fraction(1, 2))
    if cents(camshaft_total(tally[0])) == by_hand:
        return (f"the stored camshaft total prints {camshaft_total(tally[0]):.2f}, as the "
                f"decimal product {float(decimal)} rounded by hand does")
    return None


def exact_half(tally, answer):
    """The stored subtotal lies exactly on half a cent, and prints the even
    neighbour."""
    sub = tail(subtotal(line_totals(tally)), answer)[0]
    if (Fraction(sub) * 100).denominator != 2:
        return f"the stored subtotal {Decimal(sub)} is not exactly half a cent"
    return None


def total_from_the_stored_amounts(tally, answer):
    """The total printed is not the sum of the subtotal and taxes printed."""
    amounts = receipt(tally, answer)
    if round(Fraction(amounts[3]) + Fraction(amounts[4]), 2) == Fraction(amounts[5]):
        return f"the total {amounts[5]} is the sum of {amounts[3]} and {amounts[4]} as printed"
    return None


EFFECTS = {"a rounding tie": rounding_tie, "one rounding of the sum": one_rounding_of_the_sum,
           "one rounding of the total": one_rounding_of_the_total,
           "the single-precision product": single_precision_product,
           "an exact half": exact_half,
           "the total from the stored amounts": total_from_the_stored_amounts}
SHOWS = re.compile(r"shows: ([^.;)]*)")


def named_effects(text):
    """The effects named in a comment or a line of prose."""
    for m in SHOWS.finditer(text):
        for effect in m[1].split(", "):
            assert effect in EFFECTS, f"no such effect: '{effect}' in '{text}' ({sorted(EFFECTS)})"
            yield effect


def check_effect(name, key, effect, failures):
    reason = EFFECTS[effect](*key)
    if reason:
        failures.append(f"{name} no longer shows {effect}: {reason}")
    else:
        print(f"{name} shows {effect}")


def check_worked(path, failures):
    """The worked receipts: each row's amounts follow from the rules and the
    catalogue's prices, and each effect that its comment names still shows."""
    text = (ROOT / path).read_text(encoding="utf-8")
    rows = list(written_rows(text))
    size = re.search(r"std::array<Row, (\d+)> WORKED", text)
    assert size and int(size[1]) == len(rows), (
        f"{path}: WORKED holds {size and size[1]} rows, of which {len(rows)} are written one a line "
        "under a comment line, as this check reads them")
    for key, written, comment in rows:
        (c, r, t), (senior, employee) = key
        name = (f"the worked receipt of {c} camshafts, {r} rims and {t} tires, answers {senior} "
                f"and {employee} ({path})")
        if written != receipt(*key):
            failures.append(f"{name}: written {written}, the rules give {receipt(*key)}")
        for effect in named_effects(comment):
            check_effect(name, key, effect, failures)


RECEIPT_LINES = re.compile(r"Price: \$[0-9.]+; Qty: (\d+)\n\s*Total: \$([0-9.]+)")
SUMS = re.compile(r"Subtotal +: \$([0-9.]+)\nTaxes +: \$([0-9.]+)\n\nTotal +: \$([0-9.]+)")


def transcript_receipt(out):
    """The tally, the answers and the amounts of the receipt in a transcript's
    expected output; the answers are the discount whose amounts it shows."""
    lines = RECEIPT_LINES.findall(out)
    sums = SUMS.search(out)
    if len(lines) != 3 or not sums:
        return None
    tally = tuple(int(count) for count, _ in lines)
    printed_amounts = tuple(total for _, total in lines) + sums.groups()
    for answer in ANSWERS:
        if receipt(tally, answer) == printed_amounts:
            return tally, answer
    return tally, None


def check_transcripts(folder, failures):
    """Each transcript that its line in the folder's README names for an
    effect: its receipt is still the rules' receipt, and shows the effect."""
    for line in (ROOT / folder / "README.md").read_text(encoding="utf-8").splitlines():
        m = re.match(r"- `([^`]+)`: (.*)", line)
        if not m or "shows:" not in m[2]:
            continue
        name, effects = m[1], list(named_effects(m[2]))
        found = transcript_receipt((ROOT / folder / f"{name}.out").read_text(encoding="utf-8"))
        if found is None:
            failures.append(f"{name} no longer prints a receipt")
        elif found[1] is None:
            failures.append(f"{name}: its receipt is no receipt of the rules with the catalogue's "
                            "prices for its tally: write the transcripts again (HACKING.md)")
        else:
            for effect in effects:
                check_effect(name, found, effect, failures)


def check_named_cases():
    failures = []
    check_worked("tests/receipt_arithmetic_test.cpp", failures)
    check_transcripts("tests/transcripts", failures)
    assert not failures, "\n".join(failures)


# The receipts on which --range compares the shop's own arithmetic with the
# model: every tally with each count from 0 to TOGETHER, and each count alone
# from 0 to ALONE, with the rims' tires too, each with the four pairs of
# answers (both yes is the senior discount alone). With orders of at most 4
# a time, a normal run reaches a few dozen of each; this reaches far beyond,
# and the precision table's search goes further still for the steps it names.
TOGETHER = 48
ALONE = 10000
RANGE_ANSWERS = ANSWERS + [(1, 1)]
AMOUNTS = ["the camshafts' line total", "the rims' line total", "the tires' line total",
           "the subtotal", "the taxes", "the total"]


def range_tallies():
    """The tallies of the range, each once, in the order generated."""
    near = range(TOGETHER + 1)
    yield from ((c, r, t) for c in near for r in near for t in near)
    for n in range(TOGETHER + 1, ALONE + 1):
        yield from ((n, 0, 0), (0, n, 0), (0, 0, n), (0, n, n))


def model_bits(tally, answer):
    """The model's six stored amounts, as the shop's filter writes them: the
    hexadecimal digits of each single-precision value's bits."""
    lines = line_totals(tally)
    return SINGLE_BITS.pack(*lines, *tail(subtotal(lines), answer)).hex(" ", 4)


SINGLE_BITS = struct.Struct(">6f")


def amounts_of(bits):
    """A receipt's six amounts from the digits of their bits."""
    return SINGLE_BITS.unpack(bytes.fromhex(bits.replace(" ", "")))


def check_range(command):
    """The shop's receipt arithmetic (tests/receipt_amounts.cpp, run as
    command) and the model store the same bits in every amount of every
    receipt of the range; the first receipts that differ are named, each
    amount that differs with both values."""
    keys = [(tally, answer) for tally in range_tallies() for answer in RANGE_ANSWERS]
    given = "".join(f"{c} {r} {t} {s} {e}\n" for (c, r, t), (s, e) in keys)
    run = subprocess.run(command, input=given, capture_output=True, text=True, check=False)
    assert run.returncode == 0, (
        f"{' '.join(command)} ended with status {run.returncode}: {run.stderr.strip()}")
    shop = run.stdout.splitlines()
    assert len(shop) == len(keys), (
        f"{' '.join(command)} wrote {len(shop)} receipts for the {len(keys)} it was given")
    printed_apart_on, bits_apart_on = [], []
    for key, written in zip(keys, shop):
        expected = model_bits(*key)
        if written != expected:
            ours, theirs = amounts_of(written), amounts_of(expected)
            printed_alike = all(cents(a) == cents(b) for a, b in zip(ours, theirs))
            (bits_apart_on if printed_alike else printed_apart_on).append((key, ours, theirs))
    failures = []
    for what, apart, shown in (("prints another amount", printed_apart_on, 6),
                               ("stores other bits, printed alike", bits_apart_on, 3)):
        if apart:
            failures.append(f"the shop {what} on {len(apart)} of the {len(keys)} receipts "
                            f"(every tally with each count up to {TOGETHER}, and each count alone "
                            f"up to {ALONE}), first:")
        for key, ours, theirs in sorted(apart, key=lambda one: (sum(one[0][0]), one[0]))[:shown]:
            (c, r, t), (senior, employee) = key
            failures.append(f"  {c} camshafts, {r} rims, {t} tires, answers {senior} and "
                            f"{employee}:")
            failures += [f"    {name}: the shop stores {Decimal(one)} (prints {one:.2f}), the "
                         f"rules {Decimal(other)} (prints {other:.2f})"
                         for name, one, other in zip(AMOUNTS, ours, theirs) if one != other]
    assert not failures, "\n".join(failures)
    print(f"the shop's arithmetic stores the model's amounts, to the bit, on all {len(keys)} "
          f"receipts: every tally with each count up to {TOGETHER}, each count alone (and the "
          f"rims with their tires) up to {ALONE}, each with the answers {RANGE_ANSWERS}")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--range":
        check_range(sys.argv[2:])
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        check_written(sys.argv[2])
        check_named_cases()
        return
    catches, counts = search()
    rows = choose(dict(catches), counts)
    check(rows, catches, counts)
    searched = sum(len(ts) for _, _, ts in tallies_by_row()) * len(ANSWERS)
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
    out += ["#pragma once", "", "#include <array>", "",
            '#include "tests/receipt_row.hpp"', "", "namespace receipt_precision {", "",
            "// One row a line, as generated, under the names of the variants that print",
            "// another amount on it.",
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
