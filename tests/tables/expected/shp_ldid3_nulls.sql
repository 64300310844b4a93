CREATE TABLE `fx_shp_ldid3_nulls` (
  `NAME` varchar(20) DEFAULT NULL,
  `COUNT` bigint(20) DEFAULT NULL,
  `PRICE` decimal(12,3) DEFAULT NULL,
  `DAY` date DEFAULT NULL,
  `OK` tinyint(1) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
