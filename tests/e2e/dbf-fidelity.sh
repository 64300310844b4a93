#!/bin/sh
# End-to-end runs of the built program on DBF tables that used to arrive wrong, against the
# private MariaDB server of scripts/test (VELTRASTOR_TEST_MYSQL_*):
#  - a cp1251 table whose header names no code page converts right with config.ini's
#    [DBF] AnsiCodePage, with the session's [SourceDB] CodePage and with dbf_codepage=;
#  - N fields of 19 and 20 digits become decimals and keep every digit;
#  - [DBImport] DefaultFieldType of config.ini is the type of every string column created;
#  - dBase VII default values become DEFAULT, required fields NOT NULL;
#  - a folder of 1,100 tables converts as one table set under `ulimit -n 256`, and its run
#    log gets every line.
# The tables are written here byte by byte (python3) from the layouts of docs/formats/.
# Exits non-zero when any case fails.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build-test}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
prog="$build/src/veltrastor"
: "${VELTRASTOR_TEST_MYSQL_PORT:?the test server is not running (run through scripts/test)}"
work=$(mktemp -d /tmp/vt-e2e-dbf.XXXXXX)
trap '[ -n "${KEEP_E2E:-}" ] || rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME/Veltrastor"
config="$XDG_CONFIG_HOME/Veltrastor/config.ini"
export MYSQL_PWD="$VELTRASTOR_TEST_MYSQL_PASSWORD"
db=vt_e2e_dbf
sql() { mariadb --no-defaults -h 127.0.0.1 -P "$VELTRASTOR_TEST_MYSQL_PORT" -u "$VELTRASTOR_TEST_MYSQL_USER" -N "$@"; }
sql -e "drop database if exists $db; create database $db character set utf8mb4"
my="mysql_server=127.0.0.1 mysql_port=$VELTRASTOR_TEST_MYSQL_PORT mysql_username=$VELTRASTOR_TEST_MYSQL_USER mysql_password=$VELTRASTOR_TEST_MYSQL_PASSWORD mysql_database=$db"
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi; }
contains() { if grep -qF -- "$3" "$2"; then pass "$1"; else fail "$1: [$3] not in $2"; tail -20 "$2"; fi; }
run() { # run LOG ARGS...: the program's exit status
  log=$1; shift
  # shellcheck disable=SC2068
  "$prog" logfile="$log" $@ >"$log.stderr" 2>&1
  echo $?
}
table_session() { # FILE SOURCE TARGET: a table set of one, which creates its missing target
  printf '[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=%s\r\nTableMaps=-1;%s;%s\r\nLoadType=Replace\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n' "$2" "$2" "$3" >"$1"
}

# --- the tables ---
mkdir -p "$work/cp" "$work/wide" "$work/db7" "$work/many"
python3 - "$work" <<'EOF'
import struct, sys
work = sys.argv[1]

def dbf(path, version, fields, records, lang=0, db7=False, driver=b"", props=b""):
    """fields: (name, type, length, decimals); records: bytes without the deletion byte."""
    head, desc = (68, 48) if db7 else (32, 32)
    rec_len = 1 + sum(f[2] for f in fields)
    descs = b""
    for name, typ, length, dec in fields:
        if db7:
            descs += name.ljust(32, b"\0") + typ + bytes([length, dec]) + b"\0" * 13
        else:
            descs += name.ljust(11, b"\0") + typ + b"\0" * 4 + bytes([length, dec]) + b"\0" * 14
    data_offset = head + len(descs) + 1 + len(props)
    header = bytes([version, 124, 1, 1]) + struct.pack("<IHH", len(records), data_offset, rec_len)
    header = header.ljust(29, b"\0") + bytes([lang]) + b"\0\0"
    if db7:
        header += driver.ljust(32, b"\0") + b"\0" * 4
    with open(path, "wb") as f:
        f.write(header + descs + b"\r" + props)
        for r in records:
            assert len(r) == rec_len - 1, (path, r)
            f.write(b" " + r)
        f.write(b"\x1a")

# cp1251 text, language byte 0, no .cpg
dbf(f"{work}/cp/PEOPLE.dbf", 0x03, [(b"ID", b"N", 4, 0), (b"NAME", b"C", 10, 0)],
    [b"   1" + "Иванов".encode("cp1251").ljust(10), b"   2" + "Пётр".encode("cp1251").ljust(10)])
# numbers wider than BIGINT and a double
dbf(f"{work}/wide/WIDE.dbf", 0x03, [(b"N19", b"N", 19, 0), (b"N20", b"N", 20, 0), (b"D", b"N", 20, 2)],
    [b"9999999999999999999" + b"12345678901234567890" + b"-1234567890123456.78",
     b"                  5" + b"                   7" + b"                5.00"])
# dBase VII: NAME required with default "Bob", QTY default 3.25
block = struct.pack("<HH", 3, 16).ljust(16, b"\0")
values = b""
entries = b""
for field, kind, value in ((1, 1, b""), (1, 4, b"Bob   "), (2, 4, b"  3.25")):
    offset = 16 + 3 * 15 + len(values) if value else 0
    entries += struct.pack("<HHBBB4sHH", 0, field, kind, 0, 2, b"\0" * 4, offset, len(value))
    values += value
dbf(f"{work}/db7/ITEMS.dbf", 0x04, [(b"NAME", b"C", 6, 0), (b"QTY", b"N", 6, 2)],
    [b"Anna  " + b"  1.50"], db7=True, driver=b"DBWINUS0", props=block + entries + values)
# a folder of 1,100 small tables
for i in range(1, 1101):
    dbf(f"{work}/many/T{i:04d}.dbf", 0x03, [(b"N", b"N", 6, 0)], [f"{i:6d}".encode()])
EOF

# --- code pages: config.ini, the session's SourceDB section, the parameter ---
name() { sql $db -e "select group_concat(NAME order by ID separator ',') from $1"; }
table_session "$work/people.uld" PEOPLE people
st=$(run "$work/cp-default.log" session="$work/people.uld" dbf_database="$work/cp" $my)
expect "without a code page: the ANSI default 1252 (exit)" 0 "$st"
expect "without a code page the text is read as 1252" "Èâàíîâ,Ï¸òð" "$(name people)"
printf '[DBF]\r\nAnsiCodePage=1251\r\n' >"$config"
st=$(run "$work/cp-config.log" session="$work/people.uld" dbf_database="$work/cp" $my)
expect "config.ini [DBF] AnsiCodePage=1251" "0 Иванов,Пётр" "$st $(name people)"
rm -f "$config"
{
  cat "$work/people.uld"
  printf '[SourceDB]\r\nDatabase=%s\r\nCodePage=dpCyrillicANSI\r\n' "$work/cp"
  printf '[TargetDB]\r\nServer=127.0.0.1\r\nPort=%s\r\nUsername=%s\r\nPassword=%s\r\nDatabase=%s\r\n' \
    "$VELTRASTOR_TEST_MYSQL_PORT" "$VELTRASTOR_TEST_MYSQL_USER" "$VELTRASTOR_TEST_MYSQL_PASSWORD" "$db"
} >"$work/people-session.uld"
sql $db -e "truncate table people"
st=$(run "$work/cp-session.log" session="$work/people-session.uld")
expect "session [SourceDB] CodePage=dpCyrillicANSI" "0 Иванов,Пётр" "$st $(name people)"
sql $db -e "truncate table people"
st=$(run "$work/cp-param.log" session="$work/people.uld" dbf_database="$work/cp" dbf_codepage=1251 $my)
expect "parameter dbf_codepage=1251" "0 Иванов,Пётр" "$st $(name people)"
printf '[DBF]\r\nAnsiCodePage=utf-16\r\n' >"$config"
st=$(run "$work/cp-bad.log" session="$work/people.uld" dbf_database="$work/cp" $my)
expect "an unusable AnsiCodePage: the run goes on with 1252" 0 "$st"
contains "an unusable AnsiCodePage is said" "$work/cp-bad.log.stderr" "[DBF] AnsiCodePage=utf-16"
rm -f "$config"

# --- numbers wider than BIGINT ---
table_session "$work/wide.uld" WIDE wide
st=$(run "$work/wide.log" session="$work/wide.uld" dbf_database="$work/wide" $my)
expect "N(19), N(20) and N(20,2) exit status" 0 "$st"
expect "N(19) and N(20) become decimals" "decimal(19,0) decimal(20,0)" \
  "$(sql -e "select group_concat(COLUMN_TYPE order by ORDINAL_POSITION separator ' ') from information_schema.columns where table_schema='$db' and table_name='wide' and COLUMN_NAME like 'N%'")"
expect "every digit arrives" "9999999999999999999 12345678901234567890 -1234567890123456.78" \
  "$(sql $db -e "select N19, N20, D from wide where N20 > 10" | tr '\t' ' ')"

# --- config.ini [DBImport] DefaultFieldType ---
printf '[DBImport]\r\nDefaultFieldType=text\r\n' >"$config"
table_session "$work/people2.uld" PEOPLE people2
st=$(run "$work/dft.log" session="$work/people2.uld" dbf_database="$work/cp" dbf_codepage=1251 $my)
expect "DefaultFieldType=text: string columns are text" "0 text" \
  "$st $(sql -e "select DATA_TYPE from information_schema.columns where table_schema='$db' and table_name='people2' and COLUMN_NAME='NAME'")"
rm -f "$config"

# --- dBase VII required fields and defaults ---
table_session "$work/items.uld" ITEMS items
st=$(run "$work/items.log" session="$work/items.uld" dbf_database="$work/db7" $my)
expect "dBase VII default values become DEFAULT" "0 NAME 'Bob' QTY 3.25" \
  "$st $(sql -e "select COLUMN_NAME, COLUMN_DEFAULT from information_schema.columns where table_schema='$db' and table_name='items' order by ORDINAL_POSITION" | tr '\t\n' '  ' | sed 's/ $//')"
expect "dBase VII required fields become NOT NULL, the others stay nullable" "NAME NO QTY YES" \
  "$(sql -e "select COLUMN_NAME, IS_NULLABLE from information_schema.columns where table_schema='$db' and table_name='items' order by ORDINAL_POSITION" | tr '\t\n' '  ' | sed 's/ $//')"

# --- 1,100 tables under ulimit -n 256 ---
{
  printf '[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\nLoadType=Replace\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n'
  printf 'SelectedItems='
  i=1; sep=''
  while [ $i -le 1100 ]; do n=$(printf 'T%04d' $i); printf '%s%s' "$sep" "$n"; sep=','; i=$((i + 1)); done
  printf '\r\nTableMaps='
  i=1; sep=''
  while [ $i -le 1100 ]; do n=$(printf 'T%04d' $i); printf '%s-1;%s;m%04d' "$sep" "$n" $i; sep='|'; i=$((i + 1)); done
  printf '\r\n'
} >"$work/many.ula"
st=$( (ulimit -n 256 && run "$work/many.log" session="$work/many.ula" dbf_database="$work/many" $my) )
expect "1,100 tables under ulimit -n 256: exit status" 0 "$st"
contains "every table succeeded" "$work/many.log" "Succeeded 1100 tables"
expect "every table and row arrived" "1100 1 1100" \
  "$(sql -e "select count(*) from information_schema.tables where table_schema='$db' and table_name like 'm%'") $(sql $db -e "select (select N from m0001), (select N from m1100)" | tr '\t' ' ')"
if grep -q "Too many open files\|may be lost" "$work/many.log" "$work/many.log.stderr"; then
  fail "no descriptor ran out"
else
  pass "no descriptor ran out"
fi

echo "dbf-fidelity: $failures failure(s)"
[ "$failures" -eq 0 ]
