CREATE TABLE `fx_vfp30_varchar_autoinc` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(20) DEFAULT NULL,
  `NICK` varchar(16) DEFAULT NULL,
  `CODE` longblob DEFAULT NULL,
  `PRICE` decimal(19,4) DEFAULT NULL,
  `STAMP` datetime(3) DEFAULT NULL,
  `RATIO` double DEFAULT NULL,
  `QTY` bigint(20) DEFAULT NULL,
  `NOTES` longtext DEFAULT NULL,
  `BORN` date DEFAULT NULL,
  `OK` tinyint(1) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
