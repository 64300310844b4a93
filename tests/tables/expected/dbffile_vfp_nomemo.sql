CREATE TABLE `fx_dbffile_vfp_nomemo` (
  `NAME` varchar(20) DEFAULT NULL,
  `QTY` bigint(20) DEFAULT NULL,
  `RATIO` decimal(12,5) DEFAULT NULL,
  `PRICE` decimal(19,4) DEFAULT NULL,
  `COUNT` bigint(20) DEFAULT NULL,
  `OK` tinyint(1) DEFAULT NULL,
  `DAY` date DEFAULT NULL,
  `STAMP` datetime(3) DEFAULT NULL,
  `WEIGHT` double DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
