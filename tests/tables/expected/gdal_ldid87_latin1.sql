CREATE TABLE `fx_gdal_ldid87_latin1` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(30) DEFAULT NULL,
  `CITY` varchar(20) DEFAULT NULL,
  `AMOUNT` decimal(12,2) DEFAULT NULL,
  `BORN` date DEFAULT NULL,
  `FLAG` bigint(20) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
