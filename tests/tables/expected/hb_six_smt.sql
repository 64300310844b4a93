CREATE TABLE `fx_hb_six_smt` (
  `ID` bigint(20) DEFAULT NULL,
  `NAME` varchar(20) DEFAULT NULL,
  `NOTE` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
