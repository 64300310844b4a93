CREATE TABLE `fx_db3_empty_memo` (
  `NAME` varchar(10) DEFAULT NULL,
  `AMOUNT` decimal(8,2) DEFAULT NULL,
  `DAY` date DEFAULT NULL,
  `NOTE` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
