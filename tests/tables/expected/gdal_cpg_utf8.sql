CREATE TABLE `fx_gdal_cpg_utf8` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(40) DEFAULT NULL,
  `CITY` varchar(40) DEFAULT NULL,
  `AMOUNT` decimal(12,2) DEFAULT NULL,
  `RATIO` decimal(24,15) DEFAULT NULL,
  `BIG` bigint(20) DEFAULT NULL,
  `BORN` date DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
