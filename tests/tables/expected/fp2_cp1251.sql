CREATE TABLE `fx_fp2_cp1251` (
  `IMYA` varchar(30) DEFAULT NULL,
  `MISTO` varchar(20) DEFAULT NULL,
  `BAL` decimal(6,1) DEFAULT NULL,
  `DATA` date DEFAULT NULL,
  `TEKST` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
