CREATE TABLE `fx_fp2_names_maxlen` (
  `ABCDEFGHIJ` varchar(5) DEFAULT NULL,
  `A_________` bigint(20) DEFAULT NULL,
  `Z123456789` date DEFAULT NULL,
  `X` tinyint(1) DEFAULT NULL,
  `U_NDER_1` varchar(3) DEFAULT NULL,
  `MEMO_FIELD` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
