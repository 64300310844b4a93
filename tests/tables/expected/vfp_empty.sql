CREATE TABLE `fx_vfp_empty` (
  `NAME` varchar(10) DEFAULT NULL,
  `PRICE` decimal(19,4) DEFAULT NULL,
  `STAMP` datetime(3) DEFAULT NULL,
  `NOTE` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
