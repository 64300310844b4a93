#!/usr/bin/python3
"""The bundled sample DBF folder (examples/dbf), written by the Python `dbf` module
(Debian package python3-dbf, version 0.96.005) — an independent tool; this script only
chooses structures and values. Run with Debian's /usr/bin/python3:
    /usr/bin/python3 examples/make/gen_examples.py examples/dbf
"""
import datetime
import os
import sys

import dbf

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
D = datetime.date
DT = datetime.datetime


def make(name, layout, rows, dbf_type, codepage, delete=()):
    for ext in ('.dbf', '.dbt', '.fpt'):
        p = os.path.join(OUT, name + ext)
        if os.path.exists(p):
            os.remove(p)
    t = dbf.Table(os.path.join(OUT, name + '.dbf'), layout, codepage=codepage, dbf_type=dbf_type)
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    for i in delete:
        with t[i] as rec:
            dbf.delete(rec)
    t.close()


# Customers: FoxPro 2 with a memo file, Windows-1252 text.
make('CUSTOMER',
     'CUSTID N(6,0); NAME C(40); CITY C(25); COUNTRY C(20); SINCE D; CREDIT N(12,2); VIP L; NOTES M',
     [
         (1, 'Müller & Söhne GmbH', 'Köln', 'Germany', D(1998, 3, 14), 25000.00, True, 'Pays early.\r\nPrefers e-mail.'),
         (2, 'Café Ångström', 'Malmö', 'Sweden', D(2003, 11, 2), 1500.50, False, ''),
         (3, "O'Brien Hardware", 'Dublin', 'Ireland', D(2010, 6, 30), 0.00, False, 'Quote "urgent" orders by phone.'),
         (4, 'Société Générale de Pièces', 'Lyon', 'France', D(1995, 1, 1), 99999.99, True, None),
         (5, 'Closed account', 'Nowhere', 'None', D(2001, 1, 1), 0, False, 'deleted record'),
         (6, 'Zoë Trading', 'Genève', 'Switzerland', None, None, None, 'No start date on file.'),
     ],
     'fp', 'cp1252', delete=(4,))

# Orders: dBase III, numbers and dates.
orders = []
for n in range(1, 41):
    orders.append((1000 + n, (n % 6) + 1, D(2024, 1, 1) + datetime.timedelta(days=n * 3),
                   round(n * 12.345, 2), n % 7, 'Shipped' if n % 5 else 'Open'))
make('ORDERS', 'ORDERNO N(8,0); CUSTID N(6,0); ORDERED D; TOTAL N(12,2); ITEMS N(4,0); STATUS C(10)',
     orders, 'db3', 'cp437', delete=(7,))

# Products: Visual FoxPro with currency, date-time, logical and memo.
make('PRODUCTS',
     'CODE C(12); TITLE C(60); PRICE Y; WEIGHT B; STOCK I; ADDED T; ACTIVE L; DESCR M',
     [
         ('A-100', 'Steel bolt M8 × 40', 0.1234, 0.025, 12000, DT(2022, 5, 7, 13, 45, 0), True, 'Zinc plated.'),
         ('A-101', 'Hex nut M8', 0.05, 0.007, 30000, DT(2022, 5, 7, 13, 46, 30), True, ''),
         ('B-200', 'Spanner 13 mm — chrome vanadium', 12.99, 0.21, 150, DT(2023, 12, 31, 23, 59, 59), True, 'Lifetime warranty.'),
         ('C-300', 'Discontinued clamp', 4.5, 0.5, 0, DT(2019, 1, 15, 8, 0, 0), False, None),
     ],
     'vfp', 'cp1252')

# Suppliers: dBase III with Cyrillic text (code page 866) and a memo file.
make('SUPPLIER', 'SUPPID N(4,0); NAME C(30); CITY C(20); PHONE C(20); REMARK M',
     [
         (1, 'Завод "Металлист"', 'Москва', '+7 495 123-45-67', 'Основной поставщик крепежа.'),
         (2, 'ООО Инструмент', 'Киев', '+380 44 765 43 21', 'Доставка по вторникам.'),
         (3, 'Смирнов и сыновья', 'Санкт-Петербург', '', ''),
     ],
     'db3', 'cp866')
