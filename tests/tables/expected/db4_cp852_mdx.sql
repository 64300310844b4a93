CREATE TABLE `fx_db4_cp852_mdx` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(30) DEFAULT NULL,
  `CITY` varchar(20) DEFAULT NULL,
  `AMOUNT` decimal(12,2) DEFAULT NULL,
  `RATE` decimal(12,4) DEFAULT NULL,
  `BORN` date DEFAULT NULL,
  `ACTIVE` tinyint(1) DEFAULT NULL,
  `NOTES` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
