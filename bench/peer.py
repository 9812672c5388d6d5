#!/usr/bin/env python3
"""The peer of the benchmarks: a plain script asking the Messages history the questions Parlane asks, the way
anyone would write it with Python's sqlite3 module. It times itself around the questions (the interpreter's
start and reading the people are left out) and prints JSON: {"seconds": ..., "answers": [...]}.

    peer.py threads HISTORY PEOPLE.json   each person's conversation: service and line of the newest
                                          error-free message of their one-to-one chats ("service|line", or
                                          "" for none); PEOPLE.json lists per person the handle texts to ask
                                          for (the number's forms, then the e-mail addresses)
"""
import json
import sqlite3
import sys
import time

PREFIXES = ("tel:", "p:", "e:")

# Per conversation: the newest error-free message of each one-to-one chat, taken from the chat's
# (chat_id, message_date, message_id) index, then the newest of those.
THREAD = """SELECT m.service, m.destination_caller_id FROM chat_handle_join ch
JOIN handle h ON h.ROWID = ch.handle_id
JOIN chat c ON c.ROWID = ch.chat_id AND c.style = 45
JOIN message m ON m.ROWID = (SELECT j.message_id FROM chat_message_join j JOIN message e ON e.ROWID = j.message_id
                             WHERE j.chat_id = c.ROWID AND e.error = 0 {named} ORDER BY j.message_date DESC LIMIT 1)
WHERE h.id IN ({marks}) ORDER BY m.date DESC LIMIT 1"""
NAMED = ("AND typeof(e.destination_caller_id) = 'text' AND e.destination_caller_id <> '' "
         "AND lower(e.destination_caller_id) NOT IN ('tel:', 'p:', 'e:')")

def fold(line):
    if not isinstance(line, str):
        return ""
    for p in PREFIXES:
        if line[:len(p)].lower() == p:
            return line[len(p):]
    return line


def threads(history, people_file):
    with open(people_file) as f:
        people = json.load(f)
    start = time.perf_counter()
    db = sqlite3.connect("file:%s?mode=ro" % history, uri=True)
    answers = []
    for handles in people:
        marks = ",".join("?" * len(handles))
        row = db.execute(THREAD.format(named="", marks=marks), handles).fetchone()
        if row is None:
            answers.append("")
            continue
        service = row[0] if isinstance(row[0], str) else ""
        line = fold(row[1])
        if not line:
            named = db.execute(THREAD.format(named=NAMED, marks=marks), handles).fetchone()
            line = fold(named[1]) if named else ""
        answers.append(service + "|" + line)
    db.close()
    return time.perf_counter() - start, answers


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "threads":
        sys.exit(__doc__)
    seconds, answers = threads(sys.argv[2], sys.argv[3])
    print(json.dumps({"seconds": seconds, "answers": answers}))


if __name__ == "__main__":
    main()
