CREATE TABLE `fx_vfp_cp1252_types` (
  `NAME` varchar(20) DEFAULT NULL,
  `PRICE` decimal(19,4) DEFAULT NULL,
  `WEIGHT` double DEFAULT NULL,
  `STAMP` datetime(3) DEFAULT NULL,
  `QTY` bigint(20) DEFAULT NULL,
  `BORN` date DEFAULT NULL,
  `OK` tinyint(1) DEFAULT NULL,
  `AMOUNT` decimal(10,2) DEFAULT NULL,
  `RATIO` decimal(10,4) DEFAULT NULL,
  `REMARK` longtext DEFAULT NULL,
  `BLOB` longblob DEFAULT NULL,
  `PLAIN` varchar(10) DEFAULT NULL,
  `BINC` varchar(6) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
