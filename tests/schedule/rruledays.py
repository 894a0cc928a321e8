#!/usr/bin/env python3
"""Days of a recurrence rule by an independent implementation (dateutil), for the
appointment book's repeat tests: rruledays.py DTSTART RRULE EXDATES FROM TO prints the
yyyymmdd days from FROM to TO, one per line. EXDATES is a comma list or "-"."""
import sys
from datetime import datetime

from dateutil.rrule import rruleset, rrulestr


def day(text):
    return datetime.strptime(text, "%Y%m%d")


def main():
    start, rule, exdates, first, last = sys.argv[1:6]
    days = rruleset()
    days.rrule(rrulestr(rule, dtstart=day(start)))
    if exdates != "-":
        for text in exdates.split(","):
            days.exdate(day(text))
    for when in days.between(day(first), day(last), inc=True):
        print(when.strftime("%Y%m%d"))


if __name__ == "__main__":
    main()
