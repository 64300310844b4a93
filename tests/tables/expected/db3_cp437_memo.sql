CREATE TABLE `fx_db3_cp437_memo` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(25) DEFAULT NULL,
  `CITY` varchar(20) DEFAULT NULL,
  `AMOUNT` decimal(12,2) DEFAULT NULL,
  `RATE` decimal(9,4) DEFAULT NULL,
  `BORN` date DEFAULT NULL,
  `ACTIVE` tinyint(1) DEFAULT NULL,
  `NOTES` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
