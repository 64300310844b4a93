-- Target tables of the query and several-tables sessions (the others create or find theirs).
create table if not exists order_totals (
  CUSTID bigint primary key,
  NAME varchar(40),
  ORDERS int,
  REVENUE decimal(14,2),
  LAST_ORDER date
);
create table if not exists contacts (
  NAME varchar(40),
  CITY varchar(25)
);
-- The upsert session updates customers by CUSTID: the key must be unique in the target.
alter table customer add primary key (CUSTID);
