#!/usr/bin/python3
"""Usage: read_dbf_independently.py TABLE.DBF [ENCODING]

Reads one DBF table with the independent readers dbfread and python-dbf (Debian
python3-dbfread, python3-dbf) and prints what each saw as one JSON object:

  {"dbfread": {...}, "dbf": {...}}   each {"header": {...}, "live": [rows], "deleted": [rows]}
                                     or {"error": "..."} when the reader cannot open the table

Rows are objects of field name (upper-case) -> canonical text: null, "true"/"false", numbers
in their shortest form ("12.5", "-3", "25"), dates "yyyy-mm-dd", date-times
"yyyy-mm-dd hh:mm:ss[.mmm]", text with trailing blanks removed, bytes as "hex:...".
The hidden _NullFlags field is left out.
"""
import datetime
import decimal
import json
import sys


def canon(v):
    if v is None:
        return None
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        s = repr(v)
        return s[:-2] if s.endswith(".0") else s
    if isinstance(v, decimal.Decimal):
        return format(v.normalize(), "f")
    if isinstance(v, datetime.datetime):
        s = v.strftime("%Y-%m-%d %H:%M:%S")
        if v.microsecond:
            s += ".%03d" % (v.microsecond // 1000)
        return s
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, (bytes, bytearray)):
        return "hex:" + bytes(v).hex()
    if isinstance(v, str):
        return v.rstrip(" ")
    return "?" + type(v).__name__ + ":" + str(v)


def with_dbfread(path, encoding):
    import dbfread
    t = dbfread.DBF(path, load=False, char_decode_errors="strict", raw=False, encoding=encoding)
    h = t.header
    out = {"header": {"version": h.dbversion, "records": h.numrecords, "header_length": h.headerlen,
                      "record_length": h.recordlen, "date": t.date.isoformat() if t.date else None,
                      "language_driver": h.language_driver, "flags": h.mdx_flag},
           "fields": [[f.name.upper(), f.type, f.length, f.decimal_count] for f in t.fields]}
    for key, rows in (("live", t.records), ("deleted", t.deleted)):
        out[key] = [{k.upper(): canon(v) for k, v in r.items() if k.upper() != "_NULLFLAGS"} for r in rows]
    return out


def with_python_dbf(path, encoding):
    import dbf
    t = dbf.Table(path, codepage=encoding) if encoding else dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        names = [n for n in t.field_names if n.upper() != "_NULLFLAGS"]
        out = {"header": {"records": len(t), "date": t.last_update.isoformat() if t.last_update else None,
                          "record_length": t.record_length, "codepage": t.codepage.name if t.codepage else None},
               "live": [], "deleted": []}
        for r in t:
            row = {}
            for n in names:
                v = r[n]
                if v is dbf.Null or type(v).__name__ == "NullType":
                    v = None
                elif type(v).__name__ in ("Logical",):
                    v = None if v is dbf.Unknown else bool(v)
                elif type(v).__name__ == "Date":
                    v = v._date if v else None
                elif type(v).__name__ == "DateTime":
                    v = v._datetime if v else None
                row[n.upper()] = canon(v)
            out["deleted" if dbf.is_deleted(r) else "live"].append(row)
        return out
    finally:
        t.close()


def main():
    path = sys.argv[1]
    encoding = sys.argv[2] if len(sys.argv) > 2 else None  # where the header names no code page
    result = {}
    for name, fn in (("dbfread", with_dbfread), ("dbf", with_python_dbf)):
        try:
            result[name] = fn(path, encoding)
        except Exception as e:  # the reader cannot open or read the table: said so
            result[name] = {"error": "%s: %s" % (type(e).__name__, e)}
    json.dump(result, sys.stdout, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
