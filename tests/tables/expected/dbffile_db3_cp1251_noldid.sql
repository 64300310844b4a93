CREATE TABLE `fx_dbffile_db3_cp1251_noldid` (
  `FIO` varchar(30) DEFAULT NULL,
  `SUMMA` decimal(10,2) DEFAULT NULL,
  `DATA` date DEFAULT NULL,
  `PRIZNAK` tinyint(1) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
